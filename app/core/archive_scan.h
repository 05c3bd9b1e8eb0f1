// The member-by-member scan of a ZIP archive: the archive is listed through the engine
// library's unzip interface, then each listed member is extracted on its own into a private
// scratch folder inside INFECTED, scanned by the file-kind dispatch and deleted. The library
// reads the archive the walk opened, and writes each member through the scratch folder's own
// descriptor, never through a path that a link could be put into.
//
// The scratch folder is fresh for every archive and removed after it, so no member can ever
// replace or delete a quarantine file or UNPACK.$$$; members are extracted by their directory
// index, so two members of one stored name are both scanned and a name holding "*" or "?" is
// only ever itself. It is a member's bytes that are scanned, not its name: a member whose name
// cannot be created (a line break in it, "..", over 255 bytes) is extracted under a name of
// ours and reported under its own. A member that is not extracted completely is not scanned
// nor counted, and gets a "[Scan skipped]" line and a warning saying why; an archive whose
// directory cannot be read at all is left to be scanned as the plain file it then is. After a Stop
// (inside the walk's StoppableScan) no further member is extracted or scanned and the archive's
// scan counts as cut short; a member is counted once its scan is over, so none that Stop cut short
// is, and none whose bytes the engine could not read (it gets its "[Scan skipped]" line and warning
// instead).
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

// Scans the members of the archive; findings are reported inside, under the archive's shown
// path. Called with ArchiveScanActive set. False when the archive's directory cannot be read
// (nothing was scanned or reported).
bool ScanZipArchive(const ScanSubject& archive);

// What became of one member's extraction (UnzipExtractOutcome, and the errno behind it).
struct Extraction {
  int32_t outcome = UnzipExtractNothing;
  int32_t error = 0;
};

// Extracts one listed member into the archive's scratch folder under `fileName`.
Extraction ExtractArchiveEntry(const ArchiveMember& member, const std::string& fileName);

// One call of Wiz_SingleEntryUnzip: the listing values, or the extraction values for one
// member.
struct UnzipCallValues {
  bool listing = false;
  std::string archivePath;   // the path the library opens the archive by
  std::string targetFolder;  // the path of the folder it writes into
  std::vector<std::string> includeNames;
  int64_t memberIndex = -1;
  std::string targetName;  // extraction: the name to create the member under
};

// Fills UnzipOptions and UnzipCallbacks from the values and calls the library. Returns its
// result and the outcome of the member an extraction worked on; UnzipBadParameter when the
// library lacks the entry.
int32_t CallUnzipLibrary(const UnzipCallValues& values, Extraction* extraction = nullptr);

// Removes scratch folders left behind in INFECTED by a scan that was cut short (start-up).
void RemoveArchiveScratchFolders();

// The ArchiveScanner seam bound to ScanZipArchive, for the program to plug in.
ArchiveScanner& ZipArchiveScanner();

}  // namespace kestrelon

#endif
