// Quarantine: copies of infected files in the program folder's INFECTED folder, each named
// after its file with ".VIR" appended. A copy never replaces an earlier quarantine file (a
// taken name gets a number: "x.exe.2.VIR"), is created with mode 0600, and the infected file
// is deleted only after its copy is complete. A failure is written into REPORT.TXT.
#ifndef KESTRELON_APP_CORE_QUARANTINE_H
#define KESTRELON_APP_CORE_QUARANTINE_H

#include <string>

namespace kestrelon {

// The quarantine folder with its trailing "/".
std::string QuarantineFolderPath();

// Copies the file into quarantine and deletes it. Returns true when the file is gone from its
// place and its complete copy is in quarantine.
bool QuarantineMove(const std::string& path);

// Copies the file into quarantine and leaves it in place. Returns true when the copy is
// complete.
bool QuarantineCopy(const std::string& path);

}  // namespace kestrelon

#endif
