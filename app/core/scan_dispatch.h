// The per-file dispatch by file kind: every file the folder scan or the archive scan reaches
// goes through ScanFileByType, every dropped file through DragScanFile. Both return the
// VirusNumber (0 clean).
#ifndef KESTRELON_APP_CORE_SCAN_DISPATCH_H
#define KESTRELON_APP_CORE_SCAN_DISPATCH_H

#include <cstdint>
#include <string>

namespace kestrelon {

inline constexpr char CaseFileTypeErrorMessage[] = "Case File Type Error !";

// The target of every UPX unpacking: INFECTED/UNPACK.$$$ in the program folder.
std::string UnpackFilePath();

// The file folder + name (folder with its trailing "/"), with the scan panel's labels,
// pictures, counters, reports and logs.
int16_t ScanFileByType(const std::string& folder, const std::string& name);

// The same decisions for the drag-scan window, without counters, labels, reports or logs.
int16_t DragScanFile(const std::string& path);

}  // namespace kestrelon

#endif
