// Read-only access to regular files. A scan or probe must never block on a FIFO or a device, and
// a file that delivers its bytes in short pieces must read the same as one that does not. Nothing
// past the size a file had when it was opened is read: a file that says it is empty but never
// ends (as files under /proc do) reads as empty, and one that grows while it is read is read up
// to that size.
//
// A file that the host holds open and names as "/proc/self/fd/N" (posix::OpenFileName) is read
// through that descriptor itself, never opened again: the host has checked that open file, and
// an open of the name would only cost a second one to reach the same file. It is read at
// positions of its own, so the host's use of the descriptor is left as it was.
//
// A read that fails is never taken for the end of the file: Error() keeps why, and the scan
// or probe that meets it tells the host that the file was not read.
#ifndef KESTRELON_ENGINE_REGULAR_FILE_H
#define KESTRELON_ENGINE_REGULAR_FILE_H

#include <cstddef>
#include <cstdint>

#include "platform/posix_file.h"

namespace kestrelon::engine {

class RegularFile {
 public:
  // Opens path for reading; IsOpen() is false for a missing or unreadable path and for anything
  // that is not a regular file (Error() says why: EINVAL for a file of another kind).
  explicit RegularFile(const char* path);

  bool IsOpen() const { return fd_ >= 0; }

  // Reads until `size` bytes are in or the file ends; returns the count read. A read that fails
  // stops it short and is kept in Error().
  size_t ReadFull(void* buffer, size_t size);

  // Reads exactly `size` bytes or fails.
  [[nodiscard]] bool ReadExact(void* buffer, size_t size) { return ReadFull(buffer, size) == size; }

  [[nodiscard]] bool Seek(uint64_t offset);

  // The size the file had when it was opened.
  uint64_t Size() const { return size_; }
  // Whether the reads have reached the size the file had when it was opened.
  bool AtEnd() const { return position_ >= size_; }

  // Why the file could not be opened, or why a read of it failed; 0 while neither happened.
  int Error() const { return error_; }

  // How the bytes are read: pread(2)'s shape and answers, in a loop (posix::ReadFullAt). Tests
  // put one in its place that fails part-way; nullptr puts the kernel's back.
  using Reader = posix::Transfer (*)(int fd, void* buffer, size_t size, uint64_t offset);
  static void OverrideReader(Reader reader);

 private:
  posix::UniqueFd owned_;  // what this object opened itself; nothing for a borrowed descriptor
  int fd_ = -1;
  int error_ = 0;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
};

}  // namespace kestrelon::engine

#endif
