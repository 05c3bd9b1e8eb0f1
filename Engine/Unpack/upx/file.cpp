/*
 * Wraps a POSIX descriptor in file objects that raise exceptions instead of returning errors.
 * FileBase holds the descriptor and does the reads, writes and seeks. InputFile and OutputFile
 * open it, fill st, and turn errors that carry an errno into InputException or OutputException.
 * OutputFile also counts the bytes that each successful write adds.
 */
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
  // The standard streams stay open for the rest of the process.
  if (fd_.get() <= STDERR_FILENO)
    fd_.Release();
  else
    ok = fd_.Close();
  // Resets the flags, mode and name so a closed object reports no name; the result reflects only
  // the descriptor's close.
  flags_ = 0;
  mode_ = 0;
  name_ = nullptr;
  return ok;
}

void FileBase::closex() {
  // Raises with the errno left behind by the failed close.
  if (!close()) raiseIOException("close failed", errno);
}

int64_t FileBase::read(void* buffer, int64_t length) {
  if (!isOpen() || length < 0) raiseIOException("bad read");
  const posix::Transfer done = posix::ReadFull(fd_.get(), buffer, static_cast<size_t>(length));
  if (!done.ok()) raiseIOException("read error", done.error);
  // The count may be below length when the file ends first; readx turns that case into
  // EOFException.
  return static_cast<int64_t>(done.count);
}

void FileBase::readx(void* buffer, int64_t length) {
  if (read(buffer, length) != length) raiseEOFException("premature end of file");
}

void FileBase::write(const void* buffer, int64_t length) {
  if (!isOpen() || length < 0) raiseIOException("bad write");
  const posix::Transfer done = posix::WriteAll(fd_.get(), buffer, static_cast<size_t>(length));
  if (!done.ok()) raiseIOException("write error", done.error);
}

int64_t FileBase::seek(int64_t offset, int whence) {
  if (!isOpen()) raiseIOException("bad seek 1");
  // A negative absolute offset, or a positive offset from the end, is refused before lseek sees
  // it.
  if (whence == SEEK_SET && offset < 0) raiseIOException("bad seek 2");
  if (whence == SEEK_END && offset > 0) raiseIOException("bad seek 3");
  const off_t pos = ::lseek(fd_.get(), offset, whence);
  if (pos < 0) raiseIOException("seek error", errno);
  return pos;
}

int64_t FileBase::tell() const {
  if (!isOpen()) raiseIOException("bad tell");
  const off_t pos = ::lseek(fd_.get(), 0, SEEK_CUR);
  if (pos < 0) raiseIOException("tell error", errno);
  return pos;
}

void InputFile::sopen(const char* name, int flags, int shareFlags) {
  // Closes any descriptor already held, so the same object can be reopened.
  close();
  name_ = name;
  flags_ = flags;
  shareFlags_ = shareFlags;
  mode_ = 0;
  // A FIFO cannot hang the open; the caller refuses what is no regular file by its status.
  fd_ = posix::OpenForReading(name, posix::Links::Follow, &st, flags);
  // On failure name_ is cleared, and errno picks the exception: ENOENT, EEXIST or anything else.
  if (!fd_.valid()) {
    const int e = errno;
    name_ = nullptr;
    if (e == ENOENT) throw FileNotFoundException(name, e);
    if (e == EEXIST) throw FileAlreadyExistsException(name, e);
    throw InputException(name, e);
  }
}

int64_t InputFile::read(void* buffer, int64_t length) {
  try {
    return FileBase::read(buffer, length);
  } catch (const IOException& e) {
    if (e.getErrno() == 0) throw;  // a call that could never read, not the disk
    // Any error carrying an errno is rethrown as InputException with the same message and number.
    throw InputException(e.getMsg(), e.getErrno());
  }
}

int64_t InputFile::read(MemBuffer& buffer, int64_t length) {
  // A length beyond the buffer's size is refused before any byte is read.
  if (length > buffer.getSize()) raiseIOException("bad read");
  return read(buffer.getData(), length);
}

void InputFile::readx(MemBuffer& buffer, int64_t length) {
  if (length > buffer.getSize()) raiseIOException("bad read");
  readx(buffer.getData(), length);
}

void OutputFile::sopen(const char* name, int flags, int shareFlags, int mode) {
  close();
  name_ = name;
  flags_ = flags;
  shareFlags_ = shareFlags;
  mode_ = mode;
  fd_ = posix::UniqueFd(::open(name, flags | O_CLOEXEC | O_NOCTTY, mode));
  if (!fd_.valid()) {
    const int e = errno;
    name_ = nullptr;
    if (e == EEXIST) throw FileAlreadyExistsException(name, e);
    throw OutputException(name, e);
  }
  ::fstat(fd_.get(), &st);
}

void OutputFile::closex() {
  if (!close()) throw OutputException("close failed", errno);
}

void OutputFile::write(const void* buffer, int64_t length) {
  try {
    FileBase::write(buffer, length);
  } catch (const IOException& e) {
    if (e.getErrno() == 0) throw;  // a call that could never write, not the disk
    throw OutputException(e.getMsg(), e.getErrno());
  }
  // The count grows only after the whole write succeeded; a failure leaves it unchanged.
  bytesWritten_ += length;
}

void OutputFile::write(const MemBuffer& buffer, int64_t length) {
  if (length > buffer.getSize()) raiseIOException("bad write");
  write(buffer.getData(), length);
}

}  // namespace kestrelon::upx
