// The folder of the running program binary, where every data file lives.
#ifndef KESTRELON_PLATFORM_PROGRAM_FOLDER_H
#define KESTRELON_PLATFORM_PROGRAM_FOLDER_H

#include <string>

namespace kestrelon {

// The folder of the running executable with a trailing "/", computed once.
const std::string& ProgramFolder();

// Makes ProgramFolder() answer the given folder (a trailing "/" is added) for the rest of the
// process. Tests and the whole-scan benchmark use it to run the scanner in a scratch folder.
void OverrideProgramFolder(const std::string& folder);

// Adds a trailing "/" unless the path already ends with one.
std::string AddBackslash(const std::string& path);

// The text after the last "/".
std::string FileNamePart(const std::string& path);

}  // namespace kestrelon

#endif
