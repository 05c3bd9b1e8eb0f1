#include "quarantine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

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

// Why a copy into quarantine stopped, for an error of writing it.
std::string CopyNotWritten(int error) {
  return std::string("the copy could not be written: ") + std::strerror(error);
}

// Copies the first `size` bytes (the size the file had when it was opened: a file that grows
// meanwhile is copied as it was, one that shrinks up to its end). Pending events are served
// between two blocks, so that a long copy leaves the windows alive; Stop does not cut it (half a
// copy is worth nothing), so it runs to its end.
// The file is read at positions of its own: its descriptor is the scan's, and its position is
// left as the scan had it. Returns why the copy failed (empty when it did not).
std::string CopyBytes(int from, int to, uint64_t size) {
  std::array<char, 1 << 16> buffer;
  uint64_t copied = 0;
  while (copied < size) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<uint64_t>(buffer.size(), size - copied));
    const posix::Transfer got = posix::ReadFullAt(from, buffer.data(), want, copied);
    if (!got.ok()) return std::string("the file could not be read: ") + std::strerror(got.error);
    if (got.count > 0) {
      const posix::Transfer put = posix::WriteAll(to, buffer.data(), got.count);
      if (!put.ok()) return CopyNotWritten(put.error);
    }
    copied += got.count;
    if (CopyObserver()) CopyObserver()(copied);
    if (got.count < want) break;
    ServePendingEvents();
  }
  return {};
}

// Gives the finished copy the first free quarantine name; what stands under a name already
// (an earlier copy, a link) is never replaced. Returns why it got none (empty when it did).
std::string NameQuarantineCopy(int quarantine, const std::string& temporary,
                               const std::string& fileName) {
  for (int number = 1; number <= MaxQuarantineNumber; ++number) {
    const std::string name = QuarantineName(fileName, number);
    if (posix::RenameWithoutReplacing(quarantine, temporary.c_str(), name.c_str())) return {};
    if (errno != EEXIST) return std::string("the copy could not be named: ") + std::strerror(errno);
  }
  return "every quarantine name from " + QuarantineName(fileName, 1) + " to " +
         QuarantineName(fileName, MaxQuarantineNumber) + " is taken";
}

// A folder whose file system cannot sync a folder (EINVAL) has no more to promise.
bool SyncQuarantineFolder(int quarantine) { return ::fsync(quarantine) == 0 || errno == EINVAL; }

// Copies the open file into quarantine: under a temporary name until the copy is complete and
// on the disk, so that a copy cut short (a kill, a power loss) never stands under a quarantine
// name. On failure no temporary copy is left behind, and the reason (the system's own words for
// a full disk, a name too long...) is returned; empty when the copy is in quarantine.
std::string CopyIntoQuarantine(int quarantine, int file, const struct stat& status,
                               const std::string& fileName) {
  std::string temporary;
  posix::UniqueFd copy =
      posix::CreateTemporaryFileAt(quarantine, files::QuarantineCopyPrefix, 0600, temporary);
  if (!copy.valid()) return CopyNotWritten(errno);
  std::string why = CopyBytes(file, copy.get(), static_cast<uint64_t>(status.st_size));
  if (why.empty() && ::fsync(copy.get()) != 0) why = CopyNotWritten(errno);
  if (!copy.Close() && why.empty()) why = CopyNotWritten(errno);
  if (why.empty()) why = NameQuarantineCopy(quarantine, temporary, fileName);
  if (why.empty()) return SyncQuarantineFolder(quarantine) ? std::string() : CopyNotWritten(errno);
  ::unlinkat(quarantine, temporary.c_str(), 0);
  return why;
}

// Whether the open file is still as it stood when it was opened (not written to, grown or cut
// since): what was copied is then the whole of it.
bool IsUnchangedSince(int file, const struct stat& status) {
  struct stat now {};
  return ::fstat(file, &now) == 0 && posix::StampOf(now) == posix::StampOf(status);
}

enum class Deletion { Deleted, Replaced, Gone, Changed, Refused };

// Deletes the file whose copy is complete, unless its name now names another file (saved over
// while it was copied: that one was never copied and stays), or the file was written to while it
// was copied (what was added is in no copy). "Clearing its attributes" (making it writable by
// its owner) comes only now, and is taken back when the file cannot be deleted, so that a move
// that fails leaves the file exactly as it was; errno then says why.
Deletion DeleteCopiedFile(const InfectedFile& file, const struct stat& status) {
  struct stat now {};
  if (::fstatat(file.folderFd, file.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
    return Deletion::Gone;  // renamed away meanwhile: it still is, elsewhere
  if (!posix::SameFile(now, status)) return Deletion::Replaced;
  if (!IsUnchangedSince(file.fd, status)) return Deletion::Changed;
  const mode_t mode = status.st_mode & 07777;
  const bool cleared = !(mode & S_IWUSR) && fchmod(file.fd, mode | S_IWUSR) == 0;
  if (::unlinkat(file.folderFd, file.name.c_str(), 0) == 0) return Deletion::Deleted;
  const int refused = errno;
  if (cleared) fchmod(file.fd, mode);
  errno = refused;
  return Deletion::Refused;
}

QuarantineOutcome Failure(const InfectedFile& file, std::string what) {
  LogReportLine("Quarantine failed: " + file.path + " (" + what + ")");
  return {false, std::move(what)};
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

// Whether the file's complete copy is in quarantine, with the file's status as it was copied.
struct CopyAttempt {
  bool copied = false;
  std::string whyNot;  // not copied: the reason, when one is known
  struct stat status {};
};

// Copies the file the scan read into quarantine, unless its name no longer names it or it was
// written to since the scan (its stamp `scanned`).
CopyAttempt CopyScannedFile(const InfectedFile& file) {
  CopyAttempt attempt;
  const posix::UniqueFd quarantine = OpenQuarantineFolder();
  if (!quarantine.valid()) {
    attempt.whyNot = QuarantineFolderProblem(errno);
    return attempt;
  }
  struct stat named {};
  if (::fstatat(file.folderFd, file.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
    return attempt;  // gone from its place since the scan: nothing of it is there to move
  if (::fstat(file.fd, &attempt.status) != 0 || !posix::SameFile(named, attempt.status) ||
      posix::StampOf(attempt.status) != file.scanned) {
    attempt.whyNot = ReplacedAfterScanText;
    return attempt;
  }
  attempt.whyNot = CopyIntoQuarantine(quarantine.get(), file.fd, attempt.status, file.name);
  attempt.copied = attempt.whyNot.empty();
  return attempt;
}

}  // namespace

std::string QuarantineFolderPath() { return ProgramFolder() + files::QuarantineFolder + "/"; }

posix::UniqueFd OpenQuarantineFolder() { return OpenProgramSubfolder(files::QuarantineFolder); }

std::string QuarantineFolderProblem(int error) {
  return ProgramSubfolderProblem(files::QuarantineFolder, error);
}

QuarantineOutcome QuarantineMove(const InfectedFile& file) {
  const CopyAttempt attempt = CopyScannedFile(file);
  if (!attempt.copied) return Failure(file, NotCopied(attempt.whyNot, WordOnTheFile::Kept));
  switch (DeleteCopiedFile(file, attempt.status)) {
    case Deletion::Deleted: return {true, ""};
    case Deletion::Replaced:
      return Failure(file,
                     "copied, but the file was replaced while it was copied; the new file was "
                     "kept");
    case Deletion::Gone:
      return Failure(file, "copied, but the file left its place while it was copied; it was kept");
    case Deletion::Changed:
      return Failure(file,
                     "copied, but the file was changed while it was copied; the file was kept");
    case Deletion::Refused: break;
  }
  return Failure(file,
                 std::string("copied, but the file could not be deleted: ") + std::strerror(errno));
}

QuarantineOutcome QuarantineCopy(const InfectedFile& file) {
  const CopyAttempt attempt = CopyScannedFile(file);
  if (!attempt.copied) return Failure(file, NotCopied(attempt.whyNot, WordOnTheFile::None));
  return {true, ""};
}

void SetQuarantineCopyObserver(std::function<void(uint64_t copied)> observer) {
  CopyObserver() = std::move(observer);
}

}  // namespace kestrelon
