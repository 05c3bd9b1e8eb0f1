// Small file helpers of the scan core.
#ifndef KESTRELON_APP_CORE_FILE_BYTES_H
#define KESTRELON_APP_CORE_FILE_BYTES_H

#include <cstddef>
#include <optional>
#include <string>

namespace kestrelon {

// Owns a file descriptor and closes it once.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Returns false when the close reports an error (a write that did not reach the file).
  bool Close();

 private:
  int fd_ = -1;
};

// The whole content of a file, or its first `limit` bytes; nullopt when it cannot be opened or
// read.
std::optional<std::string> ReadWholeFile(const std::string& path,
                                         std::size_t limit = static_cast<std::size_t>(-1));

// A number with two decimals and at least one digit before the point ("0.00").
std::string TwoDecimals(double value);

}  // namespace kestrelon

#endif
