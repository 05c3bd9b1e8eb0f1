#include "regular_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace kestrelon::engine {

RegularFile::RegularFile(const char* path) {
  struct stat status {};
  fd_ = posix::OpenRegularFile(path, posix::Links::Follow, &status);
  if (fd_.valid()) size_ = static_cast<uint64_t>(status.st_size);
}

size_t RegularFile::ReadFull(void* buffer, size_t size) {
  if (!fd_.valid() || AtEnd()) return 0;
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size, size_ - position_));
  const size_t got = posix::ReadFull(fd_.get(), buffer, wanted).count;
  position_ += got;
  return got;
}

bool RegularFile::Seek(uint64_t offset) {
  if (!fd_.valid() || offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
    return false;
  if (lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0) return false;
  position_ = offset;
  return true;
}

}  // namespace kestrelon::engine
