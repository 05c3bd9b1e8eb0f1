// Fuzz input handed to the engine as a file: the engine reads paths, so each input goes into an
// anonymous in-memory regular file reached through /proc/self/fd.
#ifndef KESTRELON_FUZZ_ENGINE_FUZZ_INPUT_FILE_H
#define KESTRELON_FUZZ_ENGINE_FUZZ_INPUT_FILE_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrelon::fuzz {

class FuzzInputFile {
 public:
  FuzzInputFile(const void* data, size_t size) : fd_(memfd_create("kestrelon-fuzz", MFD_CLOEXEC)) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (fd_ >= 0 && done < size) {
      const ssize_t wrote = write(fd_, bytes + done, size - done);
      if (wrote <= 0) break;
      done += static_cast<size_t>(wrote);
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~FuzzInputFile() {
    if (fd_ >= 0) close(fd_);
  }
  FuzzInputFile(const FuzzInputFile&) = delete;
  FuzzInputFile& operator=(const FuzzInputFile&) = delete;

  const char* Path() const { return path_.c_str(); }

 private:
  int fd_;
  std::string path_;
};

}  // namespace kestrelon::fuzz

#endif
