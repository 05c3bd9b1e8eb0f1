// Quarantine: copies of infected files in the program folder's INFECTED folder, each named
// after its file with ".VIR" appended. A copy never replaces an earlier quarantine file (a
// taken name gets a number: "x.exe.2.VIR"), is created with mode 0600, and is written under a
// temporary name that it leaves only once it is complete and on the disk. The infected file is
// deleted only after that, and only when its path still names the file that was scanned and
// copied, unchanged. A failure is written into REPORT.TXT.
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

// Both take the file's path and its stamp as the scan found it (posix::StampOf the status of
// the file the scan opened). A file whose stamp differs by the time it is opened here (another
// file saved in its place, or itself written over) is not the one found infected: nothing is
// copied or deleted, and the quarantine line says so. A copy takes the file up to the size it had
// when opened here, and serves pending events between two blocks; Stop does not cut it.

// Copies the file into quarantine and deletes it. Returns true when the file is gone from its
// place and its complete copy is in quarantine. A file written to while it is copied is kept.
[[nodiscard]] bool QuarantineMove(const std::string& path, const posix::FileStamp& scanned);

// Copies the file into quarantine and leaves it in place. Returns true when the copy is
// complete.
[[nodiscard]] bool QuarantineCopy(const std::string& path, const posix::FileStamp& scanned);

// Called after each block that a quarantine copy has written, with the bytes copied so far
// (tests replace or change the file, or end the process, there); none by default.
void SetQuarantineCopyObserver(std::function<void(uint64_t copied)> observer);

}  // namespace kestrelon

#endif
