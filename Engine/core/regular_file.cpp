#include "regular_file.h"

#include <unistd.h>

#include <limits>

namespace kestrelon::engine {

RegularFile::RegularFile(const char* path)
    : fd_(posix::OpenRegularFile(path, posix::Links::Follow)) {}

size_t RegularFile::ReadFull(void* buffer, size_t size) {
  if (!fd_.valid()) return 0;
  return posix::ReadFull(fd_.get(), buffer, size).count;
}

bool RegularFile::Seek(uint64_t offset) {
  if (!fd_.valid() || offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
    return false;
  return lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

}  // namespace kestrelon::engine
