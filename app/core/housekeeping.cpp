#include "housekeeping.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/name_lookup.h"
#include "platform/posix_tree.h"
#include "platform/program_files.h"
#include "scan_services.h"

namespace kestrelon {

namespace {

// "Clear the attributes" of our own file (make it writable by its owner), then delete it; a
// link of that name goes itself, and what it points at is never touched.
void RemoveOwnFile(int folderFd, const char* name) {
  struct stat info {};
  const posix::UniqueFd file =
      posix::OpenForReadingAt(folderFd, name, posix::Links::NoFollow, &info, O_NONBLOCK);
  if (file.valid() && S_ISREG(info.st_mode) && !(info.st_mode & S_IWUSR))
    ::fchmod(file.get(), (info.st_mode & 07777) | S_IWUSR);
  ::unlinkat(folderFd, name, 0);
}

// One of our folders, opened without following a link; `missing` tells a folder that is not
// there from one that is there but no folder.
posix::UniqueFd OpenOwnFolder(int programFd, const char* name, bool& missing) {
  posix::UniqueFd folder = posix::OpenFolderAt(programFd, name);
  missing = !folder.valid() && errno == ENOENT;
  return folder;
}

// Makes one of our folders when it is missing; one that is there but no folder (a file, or a
// link to elsewhere) is left as it is, and the user is told. The folder, when it is one.
posix::UniqueFd PrepareOwnFolder(int programFd, const char* name, mode_t mode,
                                 const char* notAFolderMessage) {
  bool missing = false;
  posix::UniqueFd folder = OpenOwnFolder(programFd, name, missing);
  if (missing) {
    ::mkdirat(programFd, name, mode);
  } else if (!folder.valid() && (errno == ENOTDIR || errno == ELOOP)) {
    ShowMessage(notAFolderMessage);
  }
  return folder;
}

// Removes the files of the folder named `prefix` and six letters or digits: the temporary files
// of work that was cut short. A link of such a name goes itself; a folder of one stays.
void RemoveTemporaryFiles(int folderFd, const char* prefix) {
  for (const std::string& name :
       posix::FolderNames(folderFd).value_or(std::vector<std::string>{})) {
    if (posix::IsTemporaryName(name, prefix)) RemoveOwnFile(folderFd, name.c_str());
  }
}

void PrepareQuarantineFolder(int programFd) {
  const posix::UniqueFd quarantine =
      PrepareOwnFolder(programFd, files::QuarantineFolder, 0700, QuarantineNotAFolderMessage);
  if (!quarantine.valid()) return;
  RemoveOwnFile(quarantine.get(), files::UnpackFile);
  // A quarantine copy is named only once it is complete: what is still under a temporary name
  // was cut short, and the original it came from was never deleted.
  RemoveTemporaryFiles(quarantine.get(), files::QuarantineCopyPrefix);
}

void PrepareReportsFolder(int programFd) {
  PrepareOwnFolder(programFd, files::ReportsFolder, 0755, ReportsNotAFolderMessage);
}

// A staged file or its signature record, in whatever spelling: Update takes a component
// whatever its case, so a leftover in another case would be installed by a later run.
bool IsStagedLeftover(const std::string& name) {
  return std::any_of(std::begin(files::StagedFiles), std::end(files::StagedFiles),
                     [&](const char* staged) {
                       return NamesAlike(name, staged) ||
                              NamesAlike(name, std::string(staged) + files::SignatureRecordSuffix);
                     });
}

void ClearStagingFolder(int programFd) {
  bool missing = false;
  const posix::UniqueFd staging = OpenOwnFolder(programFd, files::StagingFolder, missing);
  if (!staging.valid()) return;
  for (const std::string& name :
       posix::FolderNames(staging.get()).value_or(std::vector<std::string>{})) {
    if (IsStagedLeftover(name)) RemoveOwnFile(staging.get(), name.c_str());
  }
  // Only an empty folder goes: whatever else is in it stays.
  ::unlinkat(programFd, files::StagingFolder, AT_REMOVEDIR);
}

}  // namespace

void FolderHousekeeping(const std::string& programFolder) {
  const posix::UniqueFd program(::open(programFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!program.valid()) return;
  PrepareQuarantineFolder(program.get());
  PrepareReportsFolder(program.get());
  ClearStagingFolder(program.get());
  // A file replaced in one step (the settings, a component the applier installs) is written
  // under a temporary name first: what is still under one was cut short, and the file it was to
  // replace is as it was.
  RemoveTemporaryFiles(program.get(), files::ReplacementPrefix);
}

}  // namespace kestrelon
