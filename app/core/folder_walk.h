// The folder walk: a start folder depth-first, every file that matches the scan patterns
// dispatched by kind, findings reported. Only regular files are scanned and only real folders
// walked; the walk of a fixed drive never leaves the drive's file system, that of a custom folder
// enters the local file systems mounted below it and names each other mount in the warnings, no
// folder is walked twice in a run (a bind mount cannot make the walk loop), and files in and
// below the program folder are not scanned. Folders are opened by descriptor, so the walk goes as
// deep as the tree does; a file that cannot be opened or read, a folder that cannot be listed
// (or only in part) and a file that Stop cuts short get a warning line (ReportWarning, which
// counts it), and such a file is not counted.
#ifndef KESTRELON_APP_CORE_FOLDER_WALK_H
#define KESTRELON_APP_CORE_FOLDER_WALK_H

#include <cstdint>
#include <string>

#include "folder_listing.h"
#include "scan_warnings.h"

namespace kestrelon {

// The warnings of a file that cannot be opened or a folder that cannot be listed: a
// WARNINGS.HTML label (a file's is FileNotScannedLabel), and the start of the WARNINGS.TXT line;
// the path and the reason follow.
inline constexpr char FolderNotScannedLabel[] = "Folder not scanned:";
inline constexpr char FileNotScannedLine[] = "WARNING: File not scanned, it cannot be opened: ";
inline constexpr char FolderNotScannedLine[] = "WARNING: Folder not scanned, it cannot be listed: ";
// A mount below a custom folder that the walk does not enter (a network or pseudo file system):
// the start of its WARNINGS.TXT line; the path and what is mounted there follow.
inline constexpr char MountNotScannedLine[] =
    "WARNING: Folder not scanned, another file system is mounted there: ";
// A file that Stop cut short: its WARNINGS.TXT line and, below the stop line, its REPORT.TXT
// line; the path follows.
inline constexpr char FileCutShortLine[] =
    "WARNING: File not scanned to its end, the scan was stopped in it: ";
inline constexpr char FileCutShortReportLine[] = "Not scanned to its end: ";
// The message of a quarantine that was asked for and failed: "moved" or "copied" follows, then
// " into quarantine:", the path and the reason of its REPORT.TXT line.
inline constexpr char QuarantineFailedText[] = "The infected file could not be ";

// How far the walk of a start folder goes beyond the file system it starts on.
enum class WalkScope {
  OwnFileSystem,  // a fixed drive: the other drives are walked as drives of their own
  LocalMounts,    // a custom folder: into every local file system mounted below it
};

// One scan run, from its first start folder to its last: while it lives, no walk enters a folder
// (device and inode) that an earlier one in the run walked. A walk outside a run has its own.
class WalkRun {
 public:
  WalkRun();
  ~WalkRun();
  WalkRun(const WalkRun&) = delete;
  WalkRun& operator=(const WalkRun&) = delete;
};

// Walks a start folder (a drive root or the custom folder); resets the speed shown.
void ScanPath(const std::string& startFolder, WalkScope scope = WalkScope::LocalMounts);

// Scans the folder's files, then walks each subfolder.
void WalkFolder(const std::string& folder);

// Scans the files of one listing that match the patterns, one pass per pattern in list order.
void ScanFolderFiles(FolderListing& listing);

// Feeds the scan panel's meter with a file's size: green up to 1,500,000 bytes, one yellow bar
// up to 3,000,000, above that one red bar drawn for 3,000,000.
void FeedMeter(uint64_t size);

}  // namespace kestrelon

#endif
