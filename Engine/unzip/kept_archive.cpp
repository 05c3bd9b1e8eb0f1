#include "kept_archive.h"

#include <sys/stat.h>

#include "platform/posix_file.h"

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
  // A FIFO or a device handed over by mistake must not hang the caller.
  struct stat info {};
  posix::UniqueFd fd = posix::OpenRegularFile(path, posix::Links::Follow, &info);
  if (!fd.valid()) return nullptr;
  const FileIdentity identity = IdentityOf(info);
  if (keep && allowReuse && kept.archive && kept.identity == identity) return kept.archive;
  int error = 0;
  zip_t* archive = zip_fdopen(fd.get(), ZIP_RDONLY, &error);
  if (archive == nullptr) return nullptr;
  fd.Release();  // the archive owns it now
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
