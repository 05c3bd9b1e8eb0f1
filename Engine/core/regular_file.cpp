#include "regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/open_file_name.h"

namespace kestrelon::engine {
namespace {

RegularFile::Reader reader = posix::ReadFullAt;

// The host's own descriptor for the file that `path` names as an open file, when that
// descriptor can be read as it is (one open to write only, or only to name a path, cannot: such
// a name is opened like any other path, which reaches the same file).
int BorrowableDescriptor(const char* path) {
  const auto fd = posix::DescriptorOfOpenFileName(path);
  if (!fd) return -1;
  const int flags = ::fcntl(*fd, F_GETFL);
  if (flags < 0 || (flags & O_PATH) != 0 || (flags & O_ACCMODE) == O_WRONLY) return -1;
  return *fd;
}

}  // namespace

RegularFile::RegularFile(const char* path) {
  struct stat status {};
  if (const int borrowed = BorrowableDescriptor(path); borrowed >= 0) {
    if (::fstat(borrowed, &status) != 0) {
      error_ = errno;
      return;
    }
    if (!S_ISREG(status.st_mode)) {
      error_ = EINVAL;
      return;
    }
    fd_ = borrowed;
  } else {
    owned_ = posix::OpenRegularFile(path, posix::Links::Follow, &status);
    if (!owned_.valid()) {
      error_ = errno;
      return;
    }
    fd_ = owned_.get();
  }
  size_ = static_cast<uint64_t>(status.st_size);
}

size_t RegularFile::ReadFull(void* buffer, size_t size) {
  if (!IsOpen() || AtEnd()) return 0;
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size, size_ - position_));
  const posix::Transfer got = reader(fd_, buffer, wanted, position_);
  if (!got.ok()) error_ = got.error;
  position_ += got.count;
  return got.count;
}

bool RegularFile::Seek(uint64_t offset) {
  if (!IsOpen() || offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
  position_ = offset;
  return true;
}

void RegularFile::OverrideReader(Reader replacement) {
  reader = replacement != nullptr ? replacement : posix::ReadFullAt;
}

}  // namespace kestrelon::engine
