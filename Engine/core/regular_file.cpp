#include "regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace kestrelon::engine {

RegularFile::RegularFile(const char* path) {
  if (path == nullptr) return;
  // O_NONBLOCK keeps the open itself from waiting for a FIFO's writer; it has no effect on the
  // reads of a regular file.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return;
  }
  fd_ = fd;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) close(fd_);
}

size_t RegularFile::ReadFull(void* buffer, size_t size) {
  if (fd_ < 0) return 0;
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < size) {
    const ssize_t got = read(fd_, out + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

bool RegularFile::Seek(uint64_t offset) {
  if (fd_ < 0 || offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
  return lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

}  // namespace kestrelon::engine
