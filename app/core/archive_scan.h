// The member-by-member scan of a ZIP archive: the archive is listed through the engine
// library's unzip interface, then each listed member is extracted on its own into a private
// scratch folder inside INFECTED, scanned by the file-kind dispatch and deleted.
//
// The scratch folder is fresh for every archive and removed after it, so no member can ever
// replace or delete a quarantine file or UNPACK.$$$; members are extracted by their directory
// index, so two members of one stored name are both scanned and a name holding "*" or "?" is
// only ever itself.
#ifndef KESTRELON_APP_CORE_ARCHIVE_SCAN_H
#define KESTRELON_APP_CORE_ARCHIVE_SCAN_H

#include <cstdint>
#include <string>
#include <vector>

#include "scan_services.h"
#include "unzip_callbacks.h"

namespace kestrelon {

inline constexpr char ZipProgressText[] = "ZIP Archiv Packer ";
inline constexpr char ZipSizeText[] = "(zip archiv)";
inline constexpr char DragIdleText[] = "Drag files to scan";

// Scans the members of the archive at the full path; findings are reported inside. Called
// with ArchiveScanActive set.
void ScanZipArchive(const std::string& archivePath);

// Extracts one listed member into the archive's scratch folder, under its base name.
void ExtractArchiveEntry(const ArchiveMember& member);

// One call of Wiz_SingleEntryUnzip: the listing values, or the extraction values for one
// member.
struct UnzipCallValues {
  bool listing = false;
  std::string archivePath;
  std::string targetFolder;
  std::vector<std::string> includeNames;
  int64_t memberIndex = -1;
};

// Fills UnzipOptions and UnzipCallbacks from the values and calls the library; its result is
// not used. Does nothing when the library lacks the entry.
void CallUnzipLibrary(const UnzipCallValues& values);

// Removes scratch folders left behind in INFECTED by a scan that was cut short (start-up).
void RemoveArchiveScratchFolders();

// The ArchiveScanner seam bound to ScanZipArchive, for the program to plug in.
ArchiveScanner& ZipArchiveScanner();

}  // namespace kestrelon

#endif
