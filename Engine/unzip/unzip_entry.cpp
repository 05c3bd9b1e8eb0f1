// The two exported entries of the unzip interface.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zip.h>

#include "kestrelon/unzip.h"
#include "unzip_call.h"

namespace {

// The archive is opened without blocking and must be a regular file, so that a FIFO or a
// device handed over by mistake cannot hang the caller.
zip_t* OpenArchive(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  int error = 0;
  zip_t* archive = zip_fdopen(fd, ZIP_RDONLY, &error);
  if (archive == nullptr) ::close(fd);
  return archive;
}

}  // namespace

extern "C" {

KESTRELON_EXPORT int32_t Wiz_SingleEntryUnzip(int32_t includeCount, const char* const* includeNames,
                                              int32_t excludeCount, const char* const* excludeNames,
                                              const UnzipOptions* options, UnzipCallbacks* callbacks) {
  using namespace kestrelon::unzip;
  const int32_t checked =
      CheckUnzipArguments(includeCount, includeNames, excludeCount, excludeNames, options, callbacks);
  if (checked != UnzipOk) return checked;
  zip_t* archive = OpenArchive(options->ArchivePath);
  if (archive == nullptr) return UnzipNoArchive;
  const int32_t result = RunUnzipCall(archive, includeCount, includeNames, excludeCount,
                                      excludeNames, *options, *callbacks);
  zip_discard(archive);
  return result;
}

KESTRELON_EXPORT int32_t UzpVersion2(UnzipVersion* version) {
  if (version == nullptr || version->StructSize < sizeof(UnzipVersion)) return UnzipBadParameter;
  version->StructSize = sizeof(UnzipVersion);
  version->Major = 5;
  version->Minor = 50;
  version->Patch = 0;
  version->Backend = zip_libzip_version();
  return UnzipOk;
}

}
