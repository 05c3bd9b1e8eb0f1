// The Kestrelon library's unzip interface: list the members of a ZIP archive, or extract chosen
// members one by one into a folder, reporting back through callbacks of the caller.
//
// Both records keep the field order and meaning of the classic unzip interface that the program
// was designed against; their fields are of natural width here, and sizes are 64-bit throughout
// so that large (ZIP64) members can never wrap below a size limit.
//
// Extraction is deliberately narrower than a general unzip tool, because the caller feeds the
// extracted files to a scanner and the archive is hostile input:
//   - a member is written under its base name only (stored folders are never recreated), or
//     under a name the caller gives;
//   - names that are empty, ".", "..", longer than 255 bytes or hold control characters are
//     refused;
//   - files are created exclusively (an existing file is never replaced, links are not
//     followed), with mode 0600, and nothing but regular files is ever created: the stored
//     bytes of a link or device entry become a regular file like any other member's, since
//     other unzip tools may well write them out as one;
//   - the bytes written never exceed the member's listed size (nor SizeLimit when set);
//   - include names are matched exactly, never as wildcard patterns;
//   - every extraction call tells the caller what became of its last member, so that a member
//     that was not written completely is never taken for one that was.
#ifndef KESTRELON_UNZIP_H
#define KESTRELON_UNZIP_H

#include <stdint.h>

#include "kestrelon.h"

#ifdef __cplusplus
extern "C" {
#endif

// The options of one call. The program sets either the listing values (ListArchive 1) or the
// extraction values (ListArchive 0); fields it never sets must be 0.
typedef struct UnzipOptions {
  int32_t ExtractOnlyNewer;   // unsupported: must be 0
  int32_t SpaceToUnderscore;  // accepted, no effect (names are never rewritten)
  int32_t PromptToOverwrite;  // accepted, no effect (existing files are never replaced)
  int32_t QuietLevel;         // accepted, no effect
  int32_t ExtractToStdout;    // unsupported: must be 0
  int32_t TestArchive;        // unsupported: must be 0
  int32_t ListArchive;        // 1: report every member to the list callback, extract nothing
  int32_t FreshenOnly;        // unsupported: must be 0
  int32_t ShowComment;        // accepted, no effect
  int32_t KeepFolders;        // accepted, no effect: stored folders are always dropped
  int32_t AlwaysOverwrite;    // accepted, no effect (existing files are never replaced)
  int32_t TranslateLineEnds;  // accepted, no effect
  int32_t ArchiveInfo;        // accepted, no effect
  int32_t CaseBlindNames;     // accepted, no effect: names always match exactly
  int32_t RestoreRights;      // accepted, no effect (files are created with mode 0600)
  const char* ArchivePath;    // the archive to read
  const char* TargetFolder;   // the folder to extract into; empty or null: the current folder
  // Extraction by directory index: >= 0 extracts only the member at that index (the include
  // list, when given, must hold its stored name); -1 extracts the members named by the include
  // list.
  int64_t MemberIndex;
  // Members listed larger than this are not extracted; 0 means no limit beyond the listed size.
  uint64_t SizeLimit;
  // 1: the archive stays open after the call, and a following call with KeepArchiveOpen 1 on
  // the same file (same device, inode, size and modification time) works on it without reading
  // its directory again, so extracting member after member is not quadratic in the number of
  // members. A listing call always reads the directory afresh. 0: the archive is closed at the
  // end of the call, and an archive kept open before is closed first. A call with a null
  // ArchivePath and KeepArchiveOpen 0 only closes an archive kept open (UnzipOk).
  int32_t KeepArchiveOpen;
  // With MemberIndex >= 0: the name the member is created under in the target folder, in place
  // of its base name, so that a member whose own name is refused can still be extracted. Must
  // itself be a name that can be created (else UnzipBadParameter). Null: the base name.
  const char* TargetName;
} UnzipOptions;

// One central-directory entry as the list callback sees it.
typedef struct UnzipMember {
  uint64_t Index;             // position in the central directory, from 0
  uint64_t UncompressedSize;  // as listed
  uint64_t CompressedSize;    // as listed
  int32_t Factor;             // space saved in percent (0 to 100)
  int32_t Date;               // modification date as yyyymmdd
  int32_t Time;               // modification time as hhmm
  const char* Name;           // the stored name, up to its first NUL
  const char* Method;         // compression method, e.g. "Stored", "Deflate"
  uint32_t Crc;
  uint32_t Flags;  // UnzipMemberFlag bits
} UnzipMember;

enum UnzipMemberFlag {
  UnzipMemberEncrypted = 1,   // extraction asks the password callback
  UnzipMemberUnreadable = 2,  // compression or encryption method this library cannot read
  UnzipMemberNotRegular = 4   // a folder, link or device entry; a folder is never extracted
};

// What became of the last member an extraction call worked on (UnzipCallbacks.LastOutcome).
// Only UnzipExtractExtracted means the file holds the member; after any other outcome a file
// may hold part of it (what was read or written before the failure).
enum UnzipExtractOutcome {
  UnzipExtractExtracted = 0,         // all of its listed size, its checksum good
  UnzipExtractNothing = 1,           // no member was worked on
  UnzipExtractFolder = 2,            // a folder entry: nothing to write
  UnzipExtractTooLarge = 3,          // listed larger than SizeLimit
  UnzipExtractNameRefused = 4,       // its name cannot be created and no TargetName was given
  UnzipExtractNoPassword = 5,        // encrypted, and no password given opens it
  UnzipExtractUnsupported = 6,       // a compression method this library cannot read
  UnzipExtractNotCreated = 7,        // the file could not be created (LastError says why)
  UnzipExtractDamaged = 8,           // its data cannot be read, ends early or fails its checksum
  UnzipExtractLongerThanListed = 9,  // its data runs on past its listed size
  UnzipExtractWriteFailed = 10,      // the disk refused a write (LastError says why)
  UnzipExtractStopped = 11           // the service callback asked to stop
};

// Text the library would show; returns 0.
typedef int32_t (*UnzipPrintCallback)(const char* text, uint32_t length);
typedef void (*UnzipSoundCallback)(void);
// Kept for the record's layout; never called, since existing files are never replaced.
typedef int32_t (*UnzipReplaceCallback)(const char* fileName);
// Fills buffer (size bytes, NUL-terminated) with a password and returns 0; any other answer
// skips the member.
typedef int32_t (*UnzipPasswordCallback)(char* buffer, int32_t size, const char* prompt,
                                         const char* memberName);
typedef void (*UnzipListCallback)(const UnzipMember* member);
// Called before each member is worked on; a non-zero answer ends the call (UnzipAborted).
typedef int32_t (*UnzipServiceCallback)(const char* memberName, uint64_t size);

// The callbacks of one call (any may be null), followed by totals that a listing call fills in.
typedef struct UnzipCallbacks {
  UnzipPrintCallback Print;
  UnzipSoundCallback Sound;
  UnzipReplaceCallback Replace;
  UnzipPasswordCallback Password;
  UnzipListCallback List;
  UnzipServiceCallback Service;
  uint64_t TotalSizeComp;  // sum of the members' compressed sizes
  uint64_t TotalSize;      // sum of the members' uncompressed sizes
  int32_t CompFactor;      // space saved over the whole archive, in percent
  uint64_t NumMembers;     // entries in the central directory
  uint16_t CommentLength;  // length of the archive comment
  // Filled by an extraction call: the UnzipExtractOutcome of its last member, and the errno of
  // a failed create or write (0 otherwise).
  int32_t LastOutcome;
  int32_t LastError;
} UnzipCallbacks;

// Results of Wiz_SingleEntryUnzip.
enum UnzipResult {
  UnzipOk = 0,
  UnzipWarning = 1,        // some member was skipped (refused name, password, method, size)
  UnzipError = 2,          // some member could not be read or written completely
  UnzipNoArchive = 9,      // the archive could not be opened or is not a ZIP archive
  UnzipBadParameter = 10,  // a missing record or an unsupported option
  UnzipNoMatch = 11,       // nothing matched the include list or the member index
  UnzipAborted = 80        // the service callback asked to stop
};

typedef struct UnzipVersion {
  uint32_t StructSize;  // set by the caller to sizeof(UnzipVersion)
  uint32_t Major;       // version of the interface this library implements
  uint32_t Minor;
  uint32_t Patch;
  const char* Backend;  // version text of the ZIP library underneath
} UnzipVersion;

KESTRELON_EXPORT int32_t Wiz_SingleEntryUnzip(int32_t includeCount, const char* const* includeNames,
                                              int32_t excludeCount, const char* const* excludeNames,
                                              const UnzipOptions* options,
                                              UnzipCallbacks* callbacks);
// Fills the record when its StructSize is large enough; returns 0, or UnzipBadParameter.
KESTRELON_EXPORT int32_t UzpVersion2(UnzipVersion* version);

typedef int32_t (*UnzipEntryFn)(int32_t, const char* const*, int32_t, const char* const*,
                                const UnzipOptions*, UnzipCallbacks*);

#ifdef __cplusplus
}
#endif

#endif
