#include "quarantine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "posix_tree.h"
#include "program_files.h"
#include "program_folder.h"
#include "reports.h"

namespace kestrelon {
namespace {

constexpr int MaxQuarantineNumber = 9999;

std::function<void(uint64_t)>& CopyObserver() {
  static std::function<void(uint64_t)> observer;
  return observer;
}

std::string QuarantineName(const std::string& fileName, int number) {
  return number == 1 ? fileName + ".VIR" : fileName + "." + std::to_string(number) + ".VIR";
}

bool CopyBytes(int from, int to) {
  std::array<char, 1 << 16> buffer;
  uint64_t copied = 0;
  for (;;) {
    const posix::Transfer got = posix::ReadFull(from, buffer.data(), buffer.size());
    if (!got.ok()) return false;
    if (got.count > 0 && !posix::WriteAll(to, buffer.data(), got.count).ok()) return false;
    copied += got.count;
    if (CopyObserver()) CopyObserver()(copied);
    if (got.count < buffer.size()) return true;
  }
}

// Gives the finished copy the first free quarantine name; what stands under a name already
// (an earlier copy, a link) is never replaced.
bool NameQuarantineCopy(int quarantine, const std::string& temporary, const std::string& fileName) {
  for (int number = 1; number <= MaxQuarantineNumber; ++number) {
    if (posix::RenameWithoutReplacing(quarantine, temporary.c_str(),
                                      QuarantineName(fileName, number).c_str()))
      return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// A folder whose file system cannot sync a folder (EINVAL) has no more to promise.
bool SyncQuarantineFolder(int quarantine) { return ::fsync(quarantine) == 0 || errno == EINVAL; }

// Copies the open file into quarantine: under a temporary name until the copy is complete and
// on the disk, so that a copy cut short (a kill, a power loss) never stands under a quarantine
// name. On failure no temporary copy is left behind.
bool CopyIntoQuarantine(int quarantine, int file, const std::string& path) {
  std::string temporary;
  posix::UniqueFd copy =
      posix::CreateTemporaryFileAt(quarantine, files::QuarantineCopyPrefix, 0600, temporary);
  if (!copy.valid()) return false;
  const bool written = CopyBytes(file, copy.get()) && ::fsync(copy.get()) == 0;
  if (copy.Close() && written && NameQuarantineCopy(quarantine, temporary, FileNamePart(path)))
    return SyncQuarantineFolder(quarantine);
  ::unlinkat(quarantine, temporary.c_str(), 0);
  return false;
}

// The infected file, opened to be copied (never through a link).
posix::UniqueFd OpenInfectedFile(const posix::ReachablePath& path, struct stat& status) {
  return posix::OpenRegularFile(path.c_str(), posix::Links::NoFollow, &status);
}

enum class Deletion { Deleted, Replaced, Refused };

// Deletes the file whose copy is complete, unless its path now names another file (saved over
// while it was copied): that one was never copied and stays. "Clearing its attributes" (making
// it writable by its owner) comes only now, and is taken back when the file cannot be deleted,
// so that a move that fails leaves the file exactly as it was.
Deletion DeleteCopiedFile(const posix::ReachablePath& path, int file, const struct stat& status) {
  struct stat now {};
  if (::fstatat(AT_FDCWD, path.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? Deletion::Deleted : Deletion::Refused;  // gone already
  if (!posix::SameFile(now, status)) return Deletion::Replaced;
  const mode_t mode = status.st_mode & 07777;
  const bool cleared = !(mode & S_IWUSR) && fchmod(file, mode | S_IWUSR) == 0;
  if (unlink(path.c_str()) == 0) return Deletion::Deleted;
  if (cleared) fchmod(file, mode);
  return Deletion::Refused;
}

void ReportFailure(const std::string& path, const std::string& what) {
  LogReportLine("Quarantine failed: " + path + " (" + what + ")");
}

}  // namespace

std::string QuarantineFolderPath() { return ProgramFolder() + files::QuarantineFolder + "/"; }

posix::UniqueFd OpenQuarantineFolder() { return OpenProgramSubfolder(files::QuarantineFolder); }

std::string QuarantineFolderProblem(int error) {
  const std::string folder = std::string(files::QuarantineFolder) + " in the program folder";
  if (error == ENOTDIR || error == ELOOP) return folder + " is not a folder";
  if (error == ENOENT) return folder + " is missing";
  return folder + " cannot be opened: " + std::strerror(error);
}

bool QuarantineMove(const std::string& path) {
  const posix::UniqueFd quarantine = OpenQuarantineFolder();
  if (!quarantine.valid()) {
    ReportFailure(path, "not copied, " + QuarantineFolderProblem(errno) + "; the file was kept");
    return false;
  }
  const posix::ReachablePath reachable(path);
  struct stat status {};
  const posix::UniqueFd file = OpenInfectedFile(reachable, status);
  if (!file.valid() || !CopyIntoQuarantine(quarantine.get(), file.get(), path)) {
    ReportFailure(path, "not copied, the file was kept");
    return false;
  }
  switch (DeleteCopiedFile(reachable, file.get(), status)) {
    case Deletion::Deleted: return true;
    case Deletion::Replaced:
      ReportFailure(path,
                    "copied, but the file was replaced while it was copied; the new file "
                    "was kept");
      return false;
    case Deletion::Refused: break;
  }
  ReportFailure(path, "copied, but the file could not be deleted");
  return false;
}

bool QuarantineCopy(const std::string& path) {
  const posix::UniqueFd quarantine = OpenQuarantineFolder();
  if (!quarantine.valid()) {
    ReportFailure(path, "not copied, " + QuarantineFolderProblem(errno));
    return false;
  }
  const posix::ReachablePath reachable(path);
  struct stat status {};
  const posix::UniqueFd file = OpenInfectedFile(reachable, status);
  if (file.valid() && CopyIntoQuarantine(quarantine.get(), file.get(), path)) return true;
  ReportFailure(path, "not copied");
  return false;
}

void SetQuarantineCopyObserver(std::function<void(uint64_t copied)> observer) {
  CopyObserver() = std::move(observer);
}

}  // namespace kestrelon
