#include "quarantine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "posix_file.h"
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

enum class Attributes { Clear, Keep };

// The copy; on failure nothing is left behind in quarantine.
bool CopyIntoQuarantine(const std::string& path, Attributes attributes) {
  struct stat st {};
  const posix::UniqueFd source = posix::OpenRegularFile(path.c_str(), posix::Links::NoFollow, &st);
  if (!source.valid()) return false;
  // "Clearing the attributes": the file must be writable by its owner before it goes.
  if (attributes == Attributes::Clear && !(st.st_mode & S_IWUSR))
    fchmod(source.get(), (st.st_mode & 07777) | S_IWUSR);
  std::string target;
  posix::UniqueFd copy(CreateQuarantineFile(FileNamePart(path), target));
  if (!copy.valid()) return false;
  const bool copied = CopyBytes(source.get(), copy.get());
  if (copy.Close() && copied) return true;
  unlink(target.c_str());
  return false;
}

void ReportFailure(const std::string& path, const char* what) {
  LogReportLine("Quarantine failed: " + path + " (" + what + ")");
}

}  // namespace

std::string QuarantineFolderPath() { return ProgramFolder() + files::QuarantineFolder + "/"; }

bool QuarantineMove(const std::string& path) {
  if (!CopyIntoQuarantine(path, Attributes::Clear)) {
    ReportFailure(path, "not copied, the file was kept");
    return false;
  }
  if (unlink(path.c_str()) != 0) {
    ReportFailure(path, "copied, but the file could not be deleted");
    return false;
  }
  return true;
}

bool QuarantineCopy(const std::string& path) {
  if (CopyIntoQuarantine(path, Attributes::Keep)) return true;
  ReportFailure(path, "not copied");
  return false;
}

}  // namespace kestrelon
