// Opens the archive of a call, or hands back the one an earlier call kept open.
#ifndef KESTRELON_UNZIP_KEPT_ARCHIVE_H
#define KESTRELON_UNZIP_KEPT_ARCHIVE_H

#include <zip.h>

namespace kestrelon::unzip {

// The archive at path for one call: the kept one when reuse is allowed and it is still the same
// file, otherwise the file opened afresh (nullptr when it is no regular file or no archive).
// With keep, the archive becomes the kept one; without, an archive kept before is closed.
zip_t* OpenCallArchive(const char* path, bool keep, bool allowReuse);

// Ends a call: closes the archive unless it is the kept one.
void EndCallArchive(zip_t* archive);

// The archive of one call, ended with the call however it leaves.
class CallArchive {
 public:
  explicit CallArchive(zip_t* archive) : archive_(archive) {}
  CallArchive(const CallArchive&) = delete;
  CallArchive& operator=(const CallArchive&) = delete;
  ~CallArchive() { EndCallArchive(archive_); }
  zip_t* get() const { return archive_; }

 private:
  zip_t* archive_;
};

// Closes the kept archive, if any.
void ReleaseKeptArchive();

}  // namespace kestrelon::unzip

#endif
