// The callbacks the unzip interface calls during Wiz_SingleEntryUnzip, and the module state
// they fill: the member list of the archive being scanned and the message buffer.
#ifndef KESTRELON_APP_CORE_UNZIP_CALLBACKS_H
#define KESTRELON_APP_CORE_UNZIP_CALLBACKS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/include/kestrelon/unzip.h"

namespace kestrelon {

// Members listed larger than this are neither extracted nor counted.
inline constexpr uint64_t MaxArchiveMemberSize = 5000000;
// The list keeps a member's name up to its first NUL, and at most this many characters.
inline constexpr std::size_t MaxListedNameLength = 256;

inline constexpr char ScanSkippedLabel[] = "[Scan skipped]";
inline constexpr char PasswordProtectedText[] = "(this archiv is password protected)";
// The reasons of the other "[Scan skipped]" lines; the archive and the member follow them.
inline constexpr char TooLargeText[] = "(larger than 5,000,000 bytes)";
inline constexpr char UnreadableMethodText[] = "(compression method not supported)";
inline constexpr char DamagedMemberText[] = "(damaged or incomplete)";
inline constexpr char LongerThanListedText[] = "(larger than its listed size)";
inline constexpr char NotExtractedText[] = "(could not be extracted)";
inline constexpr char NestedArchiveText[] = "(an archive inside an archive is not opened)";

// Answers of the replace callback.
inline constexpr int32_t ReplaceSkip = 100;
inline constexpr int32_t ReplaceOverwrite = 102;
inline constexpr int32_t ReplaceNone = 104;

struct ArchiveMember {
  uint64_t index = 0;      // position in the archive's directory: what extraction asks for
  std::string storedName;  // with its stored folders, cut at MaxListedNameLength
};

// The "[Scan skipped]" line of a member that was not scanned: the reason, then the archive
// and the member's name as the REPORT.HTML line of an infection would show them; and its
// warning, as every file not scanned gets one.
void ReportSkippedMember(const std::string& reason, const std::string& storedName);

// The "[Scan skipped]" line of an archive met inside the archive being scanned: archives are
// not opened more than one level deep, so its members go unscanned (its bytes are scanned as
// those of a plain file). It names the member being scanned, or `path` outside an archive scan.
void ReportNestedArchive(const std::string& path);

struct UnzipModuleState {
  std::vector<ArchiveMember> members;
  std::string messageBuffer;    // what the library printed; nothing shows it
  std::string archivePath;      // the archive being scanned, as the reports name it
  std::string archiveOpenName;  // the name the library opens it by (the walk's open file)
  std::string memberInScan;     // the stored name of the member being scanned, while it is
};

UnzipModuleState& UnzipModule();

// Empties the member list, with room for 100 members.
void ClearArchiveMembers();

// Collects a member that is no folder and at most MaxArchiveMemberSize bytes; a larger one
// gets its "[Scan skipped]" line.
void UnzipListCallback(const UnzipMember* member);
// Appends the text to the message buffer; returns 0.
int32_t UnzipPrintCallback(const char* text, uint32_t length);
// Writes the member's "[Scan skipped]" line and its warning, and answers 1: skip without a
// password.
int32_t UnzipPasswordCallback(char* buffer, int32_t size, const char* prompt,
                              const char* memberName);
// Asks "Overwrite <name>?" with Yes, No and Cancel.
int32_t UnzipReplaceCallback(const char* fileName);
// Returns 0: go on.
int32_t UnzipServiceCallback(const char* memberName, uint64_t size);

}  // namespace kestrelon

#endif
