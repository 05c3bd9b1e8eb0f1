// The two exported entries of the unzip interface.
#include <zip.h>

#include "Engine/include/kestrelon/unzip.h"
#include "kept_archive.h"
#include "platform/boundary_guard.h"
#include "unzip_call.h"

extern "C" {

KESTRELON_EXPORT int32_t Wiz_SingleEntryUnzip(int32_t includeCount, const char* const* includeNames,
                                              int32_t excludeCount, const char* const* excludeNames,
                                              const UnzipOptions* options,
                                              UnzipCallbacks* callbacks) {
  using namespace kestrelon::unzip;
  return kestrelon::Guarded("Wiz_SingleEntryUnzip", static_cast<int32_t>(UnzipError), [&] {
    // Options with no archive path and KeepArchiveOpen 0 only release the kept archive and return
    // UnzipOk, without the other checks. The scan core's ReleaseUnzipArchive calls it this way.
    if (options != nullptr && options->ArchivePath == nullptr && !options->KeepArchiveOpen) {
      ReleaseKeptArchive();
      return static_cast<int32_t>(UnzipOk);
    }
    const int32_t checked = CheckUnzipArguments(includeCount, includeNames, excludeCount,
                                                excludeNames, options, callbacks);
    if (checked != UnzipOk) return checked;
    const CallArchive archive(OpenCallArchive(options->ArchivePath, options->KeepArchiveOpen != 0,
                                              options->ListArchive == 0));
    // A null archive gives UnzipNoArchive, which the scan core takes to mean the directory cannot
    // be read.
    if (archive.get() == nullptr) return static_cast<int32_t>(UnzipNoArchive);
    return RunUnzipCall(archive.get(), includeCount, includeNames, excludeCount, excludeNames,
                        *options, *callbacks);
  });
}

KESTRELON_EXPORT int32_t UzpVersion2(UnzipVersion* version) {
  // StructSize must be at least this struct's size. It is then set to the exact size that was
  // filled.
  if (version == nullptr || version->StructSize < sizeof(UnzipVersion)) return UnzipBadParameter;
  version->StructSize = sizeof(UnzipVersion);
  version->Major = 5;
  version->Minor = 50;
  version->Patch = 0;
  version->Backend = zip_libzip_version();
  return UnzipOk;
}
}
