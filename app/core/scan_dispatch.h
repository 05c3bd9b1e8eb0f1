// The per-file dispatch by file kind: every file the folder scan or the archive scan reaches
// goes through ScanFileByType, every dropped file through DragScanFile. Both return the
// VirusNumber (0 clean). A file comes as the one its finder opened (ScanSubject): its kind, its
// unpacking and its scans all read that open file.
#ifndef KESTRELON_APP_CORE_SCAN_DISPATCH_H
#define KESTRELON_APP_CORE_SCAN_DISPATCH_H

#include <cstdint>
#include <string>

#include "scan_subject.h"

namespace kestrelon {

inline constexpr char CaseFileTypeErrorMessage[] = "Case File Type Error !";

// The WARNINGS.HTML and WARNINGS.TXT label of a packed file that could not be unpacked for a
// reason that is not the file's (INFECTED no real folder, a full disk); the reason follows.
inline constexpr char UnpackNotPossibleLabel[] = "UPX-File not unpacked:";
// The warning of a file that begins like a ZIP archive but whose directory cannot be read.
inline constexpr char UnreadableArchiveLabel[] = "ZIP Archive not readable:";
inline constexpr char UnreadableArchiveText[] =
    "(could not be read as an archive; scanned as a plain file)";

// The reason in the warning of a dropped folder.
inline constexpr char DroppedFolderText[] =
    "(a folder: a drop scans the files dropped, not what a folder holds)";

// The file, with the scan panel's labels, pictures, counters, reports and logs. Every UPX
// unpacking goes to INFECTED/UNPACK.$$$ in the program folder.
int16_t ScanFileByType(const ScanSubject& file);

// The same decisions for the drag-scan window, without counters, labels, reports or logs; only
// what it cannot scan (a member that cannot be extracted, say) is a warning, as everywhere.
int16_t DragScanFile(const ScanSubject& file);
// A dropped file by its path, opened here. One that cannot be scanned (a folder, which a drop
// does not walk, a file that cannot be opened or that the engine could not read) gets its
// warning (ReportFileNotScanned) and gives 0.
int16_t DragScanFile(const std::string& path);

}  // namespace kestrelon

#endif
