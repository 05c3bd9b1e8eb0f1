/*
 * Checks the unzip interface's arguments and then runs one listing or one extraction over an
 * archive that is already open. CheckUnzipArguments has to pass first: RunUnzipCall copies the
 * name lists without checking them again. RunUnzipCall builds an ArchiveSession over the archive,
 * options and callbacks. A listing fills the totals and then lists the members; otherwise the
 * include names, exclude names and index become a MemberSelection to extract.
 */
#include "unzip_call.h"

#include "archive_session.h"
#include "platform/file_name.h"

namespace kestrelon::unzip {
namespace {

bool ValidNameList(int32_t count, const char* const* names) {
  // A count of zero with null names is allowed; a negative count is refused, so NameList can form
  // names + count.
  if (count < 0 || (count > 0 && names == nullptr)) return false;
  for (int32_t i = 0; i < count; ++i)
    if (names[i] == nullptr) return false;
  return true;
}

std::vector<std::string> NameList(int32_t count, const char* const* names) {
  // This relies on ValidNameList. For a count of 0 with null names the range is empty, and so is
  // the vector.
  return std::vector<std::string>(names, names + count);
}

}  // namespace

int32_t CheckUnzipArguments(int32_t includeCount, const char* const* includeNames,
                            int32_t excludeCount, const char* const* excludeNames,
                            const UnzipOptions* options, const UnzipCallbacks* callbacks) {
  if (options == nullptr || callbacks == nullptr || options->ArchivePath == nullptr)
    return UnzipBadParameter;
  if (!ValidNameList(includeCount, includeNames) || !ValidNameList(excludeCount, excludeNames))
    return UnzipBadParameter;
  // Modes the scanner never uses are refused rather than half-served.
  if (options->ExtractOnlyNewer || options->ExtractToStdout || options->TestArchive ||
      options->FreshenOnly || options->MemberIndex < -1)
    return UnzipBadParameter;
  // A name of the caller's names one member, and must be one that can be created.
  if (options->TargetName != nullptr &&
      (options->MemberIndex < 0 || !IsPlainFileName(options->TargetName)))
    return UnzipBadParameter;
  return UnzipOk;
}

int32_t RunUnzipCall(zip_t* archive, int32_t includeCount, const char* const* includeNames,
                     int32_t excludeCount, const char* const* excludeNames,
                     const UnzipOptions& options, UnzipCallbacks& callbacks) {
  ArchiveSession session(archive, options, callbacks);
  if (options.ListArchive) {
    session.FillTotals();
    return session.ListMembers();
  }
  MemberSelection selection;
  selection.include = NameList(includeCount, includeNames);
  selection.exclude = NameList(excludeCount, excludeNames);
  selection.index = options.MemberIndex;
  return session.ExtractMembers(selection);
}

}  // namespace kestrelon::unzip
