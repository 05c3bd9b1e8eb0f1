// The folder of the running program binary, where every data file lives.
#ifndef KESTRELON_PLATFORM_PROGRAM_FOLDER_H
#define KESTRELON_PLATFORM_PROGRAM_FOLDER_H

#include <string>

#include "posix_file.h"

namespace kestrelon {

// The folder of the running executable with a trailing "/", computed once.
const std::string& ProgramFolder();

// Makes ProgramFolder() answer the given folder (a trailing "/" is added) for the rest of the
// process. Tests and the whole-scan benchmark use it to run the scanner in a scratch folder.
void OverrideProgramFolder(const std::string& folder);

// One of our folders in the program folder (INFECTED, REPORTS), opened to be read and never
// through a link: invalid when it is missing (errno ENOENT), no real folder (a file or a link:
// ENOTDIR or ELOOP) or cannot be opened. Whatever is made in it goes through this descriptor,
// so it stays inside the program folder.
[[nodiscard]] posix::UniqueFd OpenProgramSubfolder(const char* name);

// Why such a folder could not be opened, from the errno of OpenProgramSubfolder, for the lines
// and pages that say so: "<name> in the program folder is not a folder", "... is missing", or
// "... cannot be opened: <reason>".
std::string ProgramSubfolderProblem(const char* name, int error);

// Adds a trailing "/" unless the path already ends with one.
std::string AddBackslash(const std::string& path);

// The text after the last "/".
std::string FileNamePart(const std::string& path);

}  // namespace kestrelon

#endif
