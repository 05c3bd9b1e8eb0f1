#include "file_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace kestrelon {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

bool UniqueFd::Close() {
  if (fd_ < 0) return true;
  return close(Release()) == 0;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t limit) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buffer[8192];
  while (content.size() < limit) {
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, limit - content.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return content;
}

std::string TwoDecimals(double value) {
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%.2f", value);
  return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : "0.00";
}

}  // namespace kestrelon
