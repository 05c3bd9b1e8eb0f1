// The input and output file objects. Every failure raises an IOException (or one of its
// subclasses); the objects close their descriptor when destroyed, silently.
#ifndef KESTRELON_UNPACK_UPX_FILE_H
#define KESTRELON_UNPACK_UPX_FILE_H

#include <sys/stat.h>

#include <cstdint>

#include "platform/posix_file.h"

namespace kestrelon::upx {

class MemBuffer;

class File {
 public:
  virtual ~File() = default;
};

class FileBase : public File {
 public:
  FileBase() = default;
  FileBase(const FileBase&) = delete;
  FileBase& operator=(const FileBase&) = delete;
  ~FileBase() override;

  virtual bool close();
  virtual void closex();
  virtual bool isOpen() const { return fd_.valid(); }
  virtual int64_t read(void* buffer, int64_t length);
  virtual void readx(void* buffer, int64_t length);
  virtual void write(const void* buffer, int64_t length);
  virtual int64_t seek(int64_t offset, int whence);
  virtual int64_t tell() const;

  int getFd() const { return fd_.get(); }
  const char* getName() const { return name_; }

  // The file's status as read when it was opened.
  struct stat st {};

 protected:
  posix::UniqueFd fd_;
  int flags_ = 0;
  int shareFlags_ = -1;
  int mode_ = 0;
  const char* name_ = nullptr;
};

class InputFile : public FileBase {
 public:
  // Opens read-only; a missing file raises FileNotFoundException. The status is read from
  // the open descriptor, so it describes the very file that is read.
  void sopen(const char* name, int flags, int shareFlags);
  void open(const char* name, int flags) { sopen(name, flags, -1); }

  // A read that fails raises InputException, so that a disk that cannot give the bytes is never
  // taken for a fault of the file.
  int64_t read(void* buffer, int64_t length) override;
  using FileBase::readx;
  int64_t read(MemBuffer& buffer, int64_t length);
  int64_t read(MemBuffer* buffer, int64_t length) { return read(*buffer, length); }
  void readx(MemBuffer& buffer, int64_t length);
  void readx(MemBuffer* buffer, int64_t length) { readx(*buffer, length); }

  // The file size from the status read at opening.
  int64_t size() const { return st.st_size; }
};

// A file that cannot be created (other than because it exists), written or closed raises
// OutputException, so that a full disk is never taken for a fault of the input.
class OutputFile : public FileBase {
 public:
  void sopen(const char* name, int flags, int shareFlags, int mode);
  void closex() override;
  void open(const char* name, int flags, int mode) { sopen(name, flags, -1, mode); }
  void write(const void* buffer, int64_t length) override;
  void write(const MemBuffer& buffer, int64_t length);

  int64_t getBytesWritten() const { return bytesWritten_; }

 private:
  int64_t bytesWritten_ = 0;
};

}  // namespace kestrelon::upx

#endif
