// The start-up's folder housekeeping in the program folder: the quarantine and reports folders
// exist, a leftover unpack file, quarantine copies cut short, leftover staged update files and
// the temporary files of replacements cut short (the applier's, the settings') are gone.
#ifndef KESTRELON_APP_CORE_HOUSEKEEPING_H
#define KESTRELON_APP_CORE_HOUSEKEEPING_H

#include <string>

namespace kestrelon {

// Shown when INFECTED is there but is no folder of its own (a file, or a link to elsewhere).
inline constexpr char QuarantineNotAFolderMessage[] =
    "INFECTED in the program folder is not a folder, so it was left as it is. Quarantine and "
    "archive scans need a folder of that name: please move it out of the way.";

// Shown when REPORTS is there but is no folder of its own.
inline constexpr char ReportsNotAFolderMessage[] =
    "REPORTS in the program folder is not a folder, so it was left as it is. The scan reports "
    "need a folder of that name: please move it out of the way.";

// Runs the four steps (quarantine folder, reports folder, staging leftovers, replacement
// leftovers), each on its own:
// one that fails leaves the others to run, silently, except that an INFECTED or REPORTS that is
// no real folder is reported. No link in the program folder is ever followed.
void FolderHousekeeping(const std::string& programFolder);

}  // namespace kestrelon

#endif
