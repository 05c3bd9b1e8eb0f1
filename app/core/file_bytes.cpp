#include "file_bytes.h"

#include <fcntl.h>

#include <cstdio>

#include "posix_file.h"

namespace kestrelon {

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t limit) {
  const posix::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  return posix::ReadUpTo(fd.get(), limit);
}

std::string TwoDecimals(double value) {
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%.2f", value);
  return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : "0.00";
}

}  // namespace kestrelon
