#include "quarantine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "posix_file.h"
#include "posix_tree.h"
#include "program_files.h"
#include "program_folder.h"
#include "reports.h"

namespace kestrelon {
namespace {

constexpr int MaxQuarantineNumber = 9999;

// Creates the first free quarantine name for the file, exclusively and without following a
// link; sets `target` to its path.
int CreateQuarantineFile(const std::string& fileName, std::string& target) {
  const std::string base = QuarantineFolderPath() + fileName;
  for (int number = 1; number <= MaxQuarantineNumber; ++number) {
    target = number == 1 ? base + ".VIR" : base + "." + std::to_string(number) + ".VIR";
    const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool CopyBytes(int from, int to) {
  std::array<char, 1 << 16> buffer;
  for (;;) {
    const posix::Transfer got = posix::ReadFull(from, buffer.data(), buffer.size());
    if (!got.ok()) return false;
    if (got.count > 0 && !posix::WriteAll(to, buffer.data(), got.count).ok()) return false;
    if (got.count < buffer.size()) return true;
  }
}

// Copies the open file into quarantine; on failure nothing is left behind there.
bool CopyIntoQuarantine(int file, const std::string& path) {
  std::string target;
  posix::UniqueFd copy(CreateQuarantineFile(FileNamePart(path), target));
  if (!copy.valid()) return false;
  const bool copied = CopyBytes(file, copy.get());
  if (copy.Close() && copied) return true;
  unlink(target.c_str());
  return false;
}

// The infected file, opened to be copied (never through a link).
posix::UniqueFd OpenInfectedFile(const posix::ReachablePath& path, struct stat& status) {
  return posix::OpenRegularFile(path.c_str(), posix::Links::NoFollow, &status);
}

// Deletes the file whose copy is complete. "Clearing its attributes" (making it writable by
// its owner) comes only now, and is taken back when the file cannot be deleted, so that a
// move that fails leaves the file exactly as it was.
bool DeleteCopiedFile(const posix::ReachablePath& path, int file, const struct stat& status) {
  const mode_t mode = status.st_mode & 07777;
  const bool cleared = !(mode & S_IWUSR) && fchmod(file, mode | S_IWUSR) == 0;
  if (unlink(path.c_str()) == 0) return true;
  if (cleared) fchmod(file, mode);
  return false;
}

void ReportFailure(const std::string& path, const char* what) {
  LogReportLine("Quarantine failed: " + path + " (" + what + ")");
}

}  // namespace

std::string QuarantineFolderPath() { return ProgramFolder() + files::QuarantineFolder + "/"; }

bool QuarantineMove(const std::string& path) {
  const posix::ReachablePath reachable(path);
  struct stat status {};
  const posix::UniqueFd file = OpenInfectedFile(reachable, status);
  if (!file.valid() || !CopyIntoQuarantine(file.get(), path)) {
    ReportFailure(path, "not copied, the file was kept");
    return false;
  }
  if (!DeleteCopiedFile(reachable, file.get(), status)) {
    ReportFailure(path, "copied, but the file could not be deleted");
    return false;
  }
  return true;
}

bool QuarantineCopy(const std::string& path) {
  const posix::ReachablePath reachable(path);
  struct stat status {};
  const posix::UniqueFd file = OpenInfectedFile(reachable, status);
  if (file.valid() && CopyIntoQuarantine(file.get(), path)) return true;
  ReportFailure(path, "not copied");
  return false;
}

}  // namespace kestrelon
