// The start-up's folder housekeeping in the program folder: the quarantine and reports folders
// exist, a leftover unpack file and leftover staged update files are gone.
#ifndef KESTRELON_APP_CORE_HOUSEKEEPING_H
#define KESTRELON_APP_CORE_HOUSEKEEPING_H

#include <string>

namespace kestrelon {

// Runs the steps in order; the first that fails ends the housekeeping silently.
void FolderHousekeeping(const std::string& programFolder);

}  // namespace kestrelon

#endif
