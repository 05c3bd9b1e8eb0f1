#include "quarantine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/posix_tree.h"
#include "platform/program_files.h"
#include "platform/program_folder.h"
#include "reports.h"
#include "scan_services.h"

namespace kestrelon {
namespace {

constexpr int MaxQuarantineNumber = 9999;

// Why a file is not quarantined that is not the one the scan found infected (another one saved
// in its place, or itself written over, while the virus dialog was up).
constexpr char ReplacedAfterScanText[] = "the file was replaced or changed after it was scanned";

std::function<void(uint64_t)>& CopyObserver() {
  static std::function<void(uint64_t)> observer;
  return observer;
}

std::string QuarantineName(const std::string& fileName, int number) {
  return number == 1 ? fileName + ".VIR" : fileName + "." + std::to_string(number) + ".VIR";
}

// Copies the first `size` bytes (the size the file had when it was opened: a file that grows
// meanwhile is copied as it was, one that shrinks up to its end). Pending events are served
// between two blocks, so that a long copy leaves the windows alive; Stop does not cut it (half a
// copy is worth nothing), so it runs to its end.
bool CopyBytes(int from, int to, uint64_t size) {
  std::array<char, 1 << 16> buffer;
  uint64_t copied = 0;
  while (copied < size) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<uint64_t>(buffer.size(), size - copied));
    const posix::Transfer got = posix::ReadFull(from, buffer.data(), want);
    if (!got.ok()) return false;
    if (got.count > 0 && !posix::WriteAll(to, buffer.data(), got.count).ok()) return false;
    copied += got.count;
    if (CopyObserver()) CopyObserver()(copied);
    if (got.count < want) break;
    ServePendingEvents();
  }
  return true;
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
bool CopyIntoQuarantine(int quarantine, int file, const struct stat& status,
                        const std::string& path) {
  std::string temporary;
  posix::UniqueFd copy =
      posix::CreateTemporaryFileAt(quarantine, files::QuarantineCopyPrefix, 0600, temporary);
  if (!copy.valid()) return false;
  const bool written = CopyBytes(file, copy.get(), static_cast<uint64_t>(status.st_size)) &&
                       ::fsync(copy.get()) == 0;
  if (copy.Close() && written && NameQuarantineCopy(quarantine, temporary, FileNamePart(path)))
    return SyncQuarantineFolder(quarantine);
  ::unlinkat(quarantine, temporary.c_str(), 0);
  return false;
}

// The infected file, opened to be copied (never through a link).
posix::UniqueFd OpenInfectedFile(const posix::ReachablePath& path, struct stat& status) {
  return posix::OpenRegularFile(path.c_str(), posix::Links::NoFollow, &status);
}

// Whether the open file is still as it stood when it was opened (not written to, grown or cut
// since): what was copied is then the whole of it.
bool IsUnchangedSince(int file, const struct stat& status) {
  struct stat now {};
  return ::fstat(file, &now) == 0 && posix::StampOf(now) == posix::StampOf(status);
}

enum class Deletion { Deleted, Replaced, Changed, Refused };

// Deletes the file whose copy is complete, unless its path now names another file (saved over
// while it was copied: that one was never copied and stays), or the file was written to while it
// was copied (what was added is in no copy). "Clearing its attributes" (making it writable by
// its owner) comes only now, and is taken back when the file cannot be deleted, so that a move
// that fails leaves the file exactly as it was.
Deletion DeleteCopiedFile(const posix::ReachablePath& path, int file, const struct stat& status) {
  struct stat now {};
  if (::fstatat(AT_FDCWD, path.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? Deletion::Deleted : Deletion::Refused;  // gone already
  if (!posix::SameFile(now, status)) return Deletion::Replaced;
  if (!IsUnchangedSince(file, status)) return Deletion::Changed;
  const mode_t mode = status.st_mode & 07777;
  const bool cleared = !(mode & S_IWUSR) && fchmod(file, mode | S_IWUSR) == 0;
  if (unlink(path.c_str()) == 0) return Deletion::Deleted;
  if (cleared) fchmod(file, mode);
  return Deletion::Refused;
}

void ReportFailure(const std::string& path, const std::string& what) {
  LogReportLine("Quarantine failed: " + path + " (" + what + ")");
}

// Whether a line about a copy that was not made also says that the file stays in its place (a
// move's line does; a copy leaves the file there anyway).
enum class WordOnTheFile { None, Kept };

std::string NotCopied(const std::string& why, WordOnTheFile word) {
  std::string text = "not copied";
  if (!why.empty()) text += ", " + why;
  if (word == WordOnTheFile::Kept)
    text += why.empty() ? ", the file was kept" : "; the file was kept";
  return text;
}

// The file the scan found, open, and whether its complete copy is in quarantine.
struct CopyAttempt {
  bool copied = false;
  std::string whyNot;  // not copied: the reason, when one is known
  posix::UniqueFd file;
  struct stat status {};
};

// Opens the file at `reachable` and copies it into quarantine, unless it is no longer the one
// the scan found (its stamp `scanned`). The file stays open for a delete that may follow.
CopyAttempt CopyScannedFile(const posix::ReachablePath& reachable, const std::string& path,
                            const posix::FileStamp& scanned) {
  CopyAttempt attempt;
  const posix::UniqueFd quarantine = OpenQuarantineFolder();
  if (!quarantine.valid()) {
    attempt.whyNot = QuarantineFolderProblem(errno);
    return attempt;
  }
  attempt.file = OpenInfectedFile(reachable, attempt.status);
  if (!attempt.file.valid()) return attempt;
  if (posix::StampOf(attempt.status) != scanned) {
    attempt.whyNot = ReplacedAfterScanText;
    return attempt;
  }
  attempt.copied = CopyIntoQuarantine(quarantine.get(), attempt.file.get(), attempt.status, path);
  return attempt;
}

}  // namespace

std::string QuarantineFolderPath() { return ProgramFolder() + files::QuarantineFolder + "/"; }

posix::UniqueFd OpenQuarantineFolder() { return OpenProgramSubfolder(files::QuarantineFolder); }

std::string QuarantineFolderProblem(int error) {
  return ProgramSubfolderProblem(files::QuarantineFolder, error);
}

bool QuarantineMove(const std::string& path, const posix::FileStamp& scanned) {
  const posix::ReachablePath reachable(path);
  const CopyAttempt attempt = CopyScannedFile(reachable, path, scanned);
  if (!attempt.copied) {
    ReportFailure(path, NotCopied(attempt.whyNot, WordOnTheFile::Kept));
    return false;
  }
  switch (DeleteCopiedFile(reachable, attempt.file.get(), attempt.status)) {
    case Deletion::Deleted: return true;
    case Deletion::Replaced:
      ReportFailure(path,
                    "copied, but the file was replaced while it was copied; the new file "
                    "was kept");
      return false;
    case Deletion::Changed:
      ReportFailure(path,
                    "copied, but the file was changed while it was copied; the file was kept");
      return false;
    case Deletion::Refused: break;
  }
  ReportFailure(path, "copied, but the file could not be deleted");
  return false;
}

bool QuarantineCopy(const std::string& path, const posix::FileStamp& scanned) {
  const CopyAttempt attempt = CopyScannedFile(posix::ReachablePath(path), path, scanned);
  if (!attempt.copied) ReportFailure(path, NotCopied(attempt.whyNot, WordOnTheFile::None));
  return attempt.copied;
}

void SetQuarantineCopyObserver(std::function<void(uint64_t copied)> observer) {
  CopyObserver() = std::move(observer);
}

}  // namespace kestrelon
