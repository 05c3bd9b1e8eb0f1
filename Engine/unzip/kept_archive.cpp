#include "kept_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrelon::unzip {
namespace {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

FileIdentity IdentityOf(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

// The library serves one call at a time, on the caller's thread.
struct KeptArchive {
  zip_t* archive = nullptr;
  FileIdentity identity;
  ~KeptArchive() { Close(); }
  void Close() {
    if (archive) zip_discard(archive);
    archive = nullptr;
  }
};

KeptArchive& Kept() {
  static KeptArchive kept;
  return kept;
}

}  // namespace

zip_t* OpenCallArchive(const char* path, bool keep, bool allowReuse) {
  KeptArchive& kept = Kept();
  if (!keep) kept.Close();
  // Opened without blocking and checked to be a regular file, so that a FIFO or a device
  // handed over by mistake cannot hang the caller.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  const FileIdentity identity = IdentityOf(info);
  if (keep && allowReuse && kept.archive && kept.identity == identity) {
    ::close(fd);
    return kept.archive;
  }
  int error = 0;
  zip_t* archive = zip_fdopen(fd, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    ::close(fd);
    return nullptr;
  }
  if (keep) {
    kept.Close();
    kept.archive = archive;
    kept.identity = identity;
  }
  return archive;
}

void EndCallArchive(zip_t* archive) {
  if (archive != nullptr && archive != Kept().archive) zip_discard(archive);
}

void ReleaseKeptArchive() { Kept().Close(); }

}  // namespace kestrelon::unzip
