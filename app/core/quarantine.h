// Quarantine: copies of infected files in the program folder's INFECTED folder, each named
// after its file with ".VIR" appended. A copy never replaces an earlier quarantine file (a
// taken name gets a number: "x.exe.2.VIR"), is created with mode 0600, and is written under a
// temporary name that it leaves only once it is complete and on the disk. The infected file is
// deleted only after that, and only when its path still names the file that was scanned and
// copied, unchanged. A failure is written into REPORT.TXT. The file is copied from the very
// open file the scan read, and looked up and deleted through its folder's own descriptor, so a
// folder renamed or replaced by a link since the scan changes nothing of what is moved.
#ifndef KESTRELON_APP_CORE_QUARANTINE_H
#define KESTRELON_APP_CORE_QUARANTINE_H

#include <cstdint>
#include <functional>
#include <string>

#include "platform/posix_file.h"
#include "platform/posix_tree.h"

namespace kestrelon {

// The quarantine folder with its trailing "/".
std::string QuarantineFolderPath();

// INFECTED, opened as the real folder it must be (never through a link). Quarantine copies,
// archive members and the unpack file are made in it only when this succeeds; otherwise errno
// tells why (QuarantineFolderProblem).
[[nodiscard]] posix::UniqueFd OpenQuarantineFolder();

// Why nothing can be put into INFECTED, from the errno of OpenQuarantineFolder, for the lines
// that say so: "INFECTED in the program folder is not a folder", "... is missing", ...
std::string QuarantineFolderProblem(int error);

// The infected file as the scan has it: the open file it read, where it stands (its folder's
// descriptor and its name there), the path the reports name it by, and its stamp as the scan
// opened it (posix::StampOf).
struct InfectedFile {
  int fd = -1;
  int folderFd = -1;
  std::string name;
  std::string path;
  posix::FileStamp scanned;
};

// What a quarantine step came to: done, or the reason that its REPORT.TXT line gives.
struct [[nodiscard]] QuarantineOutcome {
  bool done = false;
  std::string failure;  // empty when done
};

// Both steps leave alone a file whose name no longer names the file the scan read, or that was
// written to since (another file saved in its place, or itself written over): it is not the one
// found infected, nothing is copied or deleted, and the quarantine line says so. A copy takes
// the file up to the size it has when the copy starts, and serves pending events between two
// blocks; Stop does not cut it.

// Copies the file into quarantine and deletes it: done when the file is gone from its place and
// its complete copy is in quarantine. A file written to while it is copied is kept.
QuarantineOutcome QuarantineMove(const InfectedFile& file);

// Copies the file into quarantine and leaves it in place: done when the copy is complete.
QuarantineOutcome QuarantineCopy(const InfectedFile& file);

// Called after each block that a quarantine copy has written, with the bytes copied so far
// (tests replace or change the file, or end the process, there); none by default.
void SetQuarantineCopyObserver(std::function<void(uint64_t copied)> observer);

}  // namespace kestrelon

#endif
