// A file in the scan's hands. Whoever finds a file (the walk, the archive scan, the drop window)
// opens it once, checked for what it is, and from then on it is that open file that is probed,
// unpacked, scanned and quarantined, never what its path names a moment later: a folder renamed
// under the scan, or a link swapped in for the file, cannot change what is read.
#ifndef KESTRELON_APP_CORE_SCAN_SUBJECT_H
#define KESTRELON_APP_CORE_SCAN_SUBJECT_H

#include <string>

namespace kestrelon {

struct ScanSubject {
  int fd = -1;  // the open file; owned by whoever opened it, open for as long as its scan runs
  // The name the reports, logs and the panel give it: the path it was found at, or
  // "archive->member" for a member of an archive.
  std::string shownPath;
};

}  // namespace kestrelon

#endif
