// Starting the Kestrelon program again once the installation is done.
#ifndef KESTRELON_UPDATE_PROGRAM_RESTART_H
#define KESTRELON_UPDATE_PROGRAM_RESTART_H

#include <string>

namespace kestrelon::update {

// Waits up to timeoutMs for the running program to let go of its single-instance lock. True
// when no process that runs holds it (a lock file that a program which is gone left behind
// holds nothing).
[[nodiscard]] bool WaitForProgramToEnd(const std::string& programFolder, int timeoutMs);

// When the program binary is in the program folder, makes that folder the current one (the
// library reads its pattern file from there) and starts the program in it, detached, without
// arguments. False when there is nothing to start or it could not be started.
[[nodiscard]] bool StartProgram(const std::string& programFolder);

}  // namespace kestrelon::update

#endif
