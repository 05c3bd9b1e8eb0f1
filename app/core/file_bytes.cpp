#include "file_bytes.h"

#include <cstdio>

#include "posix_file.h"

namespace kestrelon {

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t limit) {
  // A FIFO or a device in a data file's place must not hang the program, nor pass as the file.
  const posix::UniqueFd fd = posix::OpenRegularFile(path.c_str(), posix::Links::Follow);
  if (!fd.valid()) return std::nullopt;
  return posix::ReadUpTo(fd.get(), limit);
}

std::string TwoDecimals(double value) {
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%.2f", value);
  return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : "0.00";
}

}  // namespace kestrelon
