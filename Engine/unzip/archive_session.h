// One call of the unzip interface on one open archive: listing or extraction.
#ifndef KESTRELON_UNZIP_ARCHIVE_SESSION_H
#define KESTRELON_UNZIP_ARCHIVE_SESSION_H

#include <zip.h>

#include <string>
#include <vector>

#include "Engine/include/kestrelon/unzip.h"

namespace kestrelon::unzip {

// The names a call picks members by: exact byte comparison, no wildcards.
struct MemberSelection {
  std::vector<std::string> include;  // empty: every member
  std::vector<std::string> exclude;
  int64_t index = -1;  // >= 0: only the member at this index
};

class ArchiveSession {
 public:
  // The archive stays owned by the caller; callbacks may be null members.
  ArchiveSession(zip_t* archive, const UnzipOptions& options, UnzipCallbacks& callbacks);

  // Fills the callbacks record's totals.
  void FillTotals();
  // Reports every central-directory entry, in directory order, to the list callback.
  int32_t ListMembers();
  // Extracts the selected members into the target folder.
  int32_t ExtractMembers(const MemberSelection& selection);

 private:
  struct MemberFacts;
  struct Outcome;
  zip_uint64_t MemberCount() const;
  MemberFacts ReadFacts(zip_uint64_t index) const;
  bool Selected(const MemberFacts& facts, const MemberSelection& selection) const;
  Outcome ExtractOne(const MemberFacts& facts, int folderFd);
  // The member opened for reading, or nullptr with the reason in `failure`.
  zip_file_t* OpenMember(const MemberFacts& facts, UnzipExtractOutcome& failure);
  void Print(const std::string& text) const;

  zip_t* archive_;
  const UnzipOptions& options_;
  UnzipCallbacks& callbacks_;
};

}  // namespace kestrelon::unzip

#endif
