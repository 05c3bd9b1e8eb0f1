// Read-only access to regular files. A scan or probe must never block on a FIFO or a device, and
// a file that delivers its bytes in short pieces must read the same as one that does not. Nothing
// past the size a file had when it was opened is read: a file that says it is empty but never
// ends (as files under /proc do) reads as empty, and one that grows while it is read is read up
// to that size.
#ifndef KESTRELON_ENGINE_REGULAR_FILE_H
#define KESTRELON_ENGINE_REGULAR_FILE_H

#include <cstddef>
#include <cstdint>

#include "platform/posix_file.h"

namespace kestrelon::engine {

class RegularFile {
 public:
  // Opens path for reading; IsOpen() is false for a missing or unreadable path and for anything
  // that is not a regular file.
  explicit RegularFile(const char* path);

  bool IsOpen() const { return fd_.valid(); }

  // Reads until `size` bytes are in or the file ends; returns the count read.
  size_t ReadFull(void* buffer, size_t size);

  // Reads exactly `size` bytes or fails.
  [[nodiscard]] bool ReadExact(void* buffer, size_t size) { return ReadFull(buffer, size) == size; }

  [[nodiscard]] bool Seek(uint64_t offset);

  // Whether the reads have reached the size the file had when it was opened.
  bool AtEnd() const { return position_ >= size_; }

 private:
  posix::UniqueFd fd_;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
};

}  // namespace kestrelon::engine

#endif
