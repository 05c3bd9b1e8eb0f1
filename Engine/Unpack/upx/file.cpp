#include "file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "exceptions.h"
#include "mem_buffer.h"

namespace kestrelon::upx {

FileBase::~FileBase() { close(); }

bool FileBase::close() {
  bool ok = true;
  if (isOpen() && fd_ != STDIN_FILENO && fd_ != STDOUT_FILENO && fd_ != STDERR_FILENO)
    ok = ::close(fd_) == 0;
  fd_ = -1;
  flags_ = 0;
  mode_ = 0;
  name_ = nullptr;
  return ok;
}

void FileBase::closex() {
  if (!close()) raiseIOException("close failed", errno);
}

int64_t FileBase::read(void* buffer, int64_t length) {
  if (!isOpen() || length < 0) raiseIOException("bad read");
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < length) {
    const ssize_t n = ::read(fd_, out + done, static_cast<size_t>(length - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) raiseIOException("read error", errno);
    if (n == 0) break;
    done += n;
  }
  return done;
}

void FileBase::readx(void* buffer, int64_t length) {
  if (read(buffer, length) != length) raiseEOFException("premature end of file");
}

void FileBase::write(const void* buffer, int64_t length) {
  if (!isOpen() || length < 0) raiseIOException("bad write");
  const auto* in = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd_, in + done, static_cast<size_t>(length - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) raiseIOException("write error", n < 0 ? errno : 0);
    done += n;
  }
}

int64_t FileBase::seek(int64_t offset, int whence) {
  if (!isOpen()) raiseIOException("bad seek 1");
  if (whence == SEEK_SET && offset < 0) raiseIOException("bad seek 2");
  if (whence == SEEK_END && offset > 0) raiseIOException("bad seek 3");
  const off_t pos = ::lseek(fd_, offset, whence);
  if (pos < 0) raiseIOException("seek error", errno);
  return pos;
}

int64_t FileBase::tell() const {
  if (!isOpen()) raiseIOException("bad tell");
  const off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  if (pos < 0) raiseIOException("tell error", errno);
  return pos;
}

void InputFile::sopen(const char* name, int flags, int shareFlags) {
  close();
  name_ = name;
  flags_ = flags;
  shareFlags_ = shareFlags;
  mode_ = 0;
  // Non-blocking for the open only, so that a FIFO cannot hang us before fstat tells us it
  // is no regular file.
  fd_ = ::open(name, flags | O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) {
    const int e = errno;
    name_ = nullptr;
    if (e == ENOENT) throw FileNotFoundException(name, e);
    if (e == EEXIST) throw FileAlreadyExistsException(name, e);
    throw IOException(name, e);
  }
  if (::fstat(fd_, &st) != 0) {
    const int e = errno;
    close();
    throw IOException(name, e);
  }
  const int fl = ::fcntl(fd_, F_GETFL);
  if (fl >= 0) ::fcntl(fd_, F_SETFL, fl & ~O_NONBLOCK);
}

int64_t InputFile::read(MemBuffer& buffer, int64_t length) {
  if (length > buffer.getSize()) raiseIOException("bad read");
  return FileBase::read(buffer.getData(), length);
}

void InputFile::readx(MemBuffer& buffer, int64_t length) {
  if (length > buffer.getSize()) raiseIOException("bad read");
  FileBase::readx(buffer.getData(), length);
}

void OutputFile::sopen(const char* name, int flags, int shareFlags, int mode) {
  close();
  name_ = name;
  flags_ = flags;
  shareFlags_ = shareFlags;
  mode_ = mode;
  fd_ = ::open(name, flags | O_CLOEXEC | O_NOCTTY, mode);
  if (fd_ < 0) {
    const int e = errno;
    name_ = nullptr;
    if (e == EEXIST) throw FileAlreadyExistsException(name, e);
    throw IOException(name, e);
  }
  ::fstat(fd_, &st);
}

void OutputFile::write(const void* buffer, int64_t length) {
  FileBase::write(buffer, length);
  bytesWritten_ += length;
}

void OutputFile::write(const MemBuffer& buffer, int64_t length) {
  if (length > buffer.getSize()) raiseIOException("bad write");
  write(buffer.getData(), length);
}

}  // namespace kestrelon::upx
