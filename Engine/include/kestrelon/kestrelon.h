// The Kestrelon library's export interface: the scan engine as the program binds it by name.
//
// Every function takes NUL-terminated byte strings owned by the caller (paths are passed as
// their bytes, unchanged) and returns a 32-bit signed integer. The library reads its pattern
// file KESTRELON.DAT from the process's current folder when it is loaded.
#ifndef KESTRELON_KESTRELON_H
#define KESTRELON_KESTRELON_H

#include <stdint.h>

#if defined(__GNUC__)
#define KESTRELON_EXPORT __attribute__((visibility("default")))
#else
#define KESTRELON_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Result of Kestrelon_File_Type.
enum KestrelonFileKind {
  FileKindUnknown = 0,
  FileKindUpx = 1,
  FileKindZip = 2,
  FileKindPeCompact = 3,
  FileKindPcShrink = 4,
  FileKindBitArts = 5,
  FileKindShrinker = 6
};

// Buffer size a caller of Kestrelon_Virus_Name provides (a name is at most 30 characters).
enum { KestrelonVirusNameBufferSize = 256 };

// 0 when clean or unreadable, otherwise the 1-based index of the found virus's name.
KESTRELON_EXPORT int32_t Kestrelon_Scan_File(const char* path);
KESTRELON_EXPORT int32_t Kestrelon_Pattern_Version(void);
KESTRELON_EXPORT int32_t Kestrelon_Engine_Version(void);
// "Anzahl" is the count: the number of records the pattern file's header announces.
KESTRELON_EXPORT int32_t Kestrelon_Pattern_Anzahl(void);
// Note the order: buffer first, index second. Returns the index, or 0 (buffer untouched).
KESTRELON_EXPORT int32_t Kestrelon_Virus_Name(char* name, int32_t index);
KESTRELON_EXPORT int32_t Kestrelon_Init(void);
KESTRELON_EXPORT int32_t Kestrelon_UPX_Version(void);
// Result of Kestrelon_UPX_Unpack: 0 unpacked, 20 a failure of any kind (no output is left
// unless one existed before the call). A failure that was the output's and not the input's is
// also told to the host's KestrelonHostUnpackOutputFailed, if it has one.
enum KestrelonUnpackResult { KestrelonUnpackOk = 0, KestrelonUnpackFailed = 20 };
KESTRELON_EXPORT int32_t Kestrelon_UPX_Unpack(const char* input, const char* output);
KESTRELON_EXPORT int32_t Kestrelon_File_Type(const char* path);
// 0 written; 2 process not started, 3 output not creatable, 4 process ended first, 5 stub end
// not found, 6 input not openable, 7 mapping failed, 8 view failed, 9 debug wait failed.
KESTRELON_EXPORT int32_t Kestrelon_UPX_Emulation(const char* input, const char* output);

// Function-pointer types for binding the exports by name.
typedef int32_t (*KestrelonPathFn)(const char*);
typedef int32_t (*KestrelonQueryFn)(void);
typedef int32_t (*KestrelonVirusNameFn)(char*, int32_t);
typedef int32_t (*KestrelonTwoPathFn)(const char*, const char*);

// Supplied by the host program (looked up in the process at run time): shows a modal message
// box. Without one the library writes its messages to standard error.
typedef void (*KestrelonHostMessageBoxFn)(const char* text, const char* title);
#define KESTRELON_HOST_MESSAGE_BOX "KestrelonHostMessageBox"

// The library's last message when its pattern file could not be loaded: from then on no
// signature is loaded, whatever Kestrelon_Pattern_Anzahl says the header announced.
#define KESTRELON_LOAD_FAILED_MESSAGE "ERROR INITIALIZING DATAFILE!"

// Supplied by the host program if it likes (looked up in the process once): Kestrelon_Scan_File
// calls it between two blocks of the file it reads, so that a host with one thread can serve
// its events while a large file is scanned. A non-zero answer ends that scan at once, and
// Kestrelon_Scan_File answers 0 for the file: the host, which asked, knows it is unfinished.
typedef int32_t (*KestrelonHostScanYieldFn)(void);
#define KESTRELON_HOST_SCAN_YIELD "KestrelonHostScanYield"

// Supplied by the host program if it likes (looked up in the process on each call): when the
// output of Kestrelon_UPX_Unpack could not be created or written (a full disk, a folder that
// refuses it), the library calls it with the errno that says why, just before it answers 20.
// A failure of the input (not packed, damaged) is never told here: the host can tell a file
// that did not unpack from a disk that took no unpacked image, and the result stays 20.
typedef void (*KestrelonHostErrorFn)(int32_t error);
typedef KestrelonHostErrorFn KestrelonHostUnpackOutputFailedFn;
#define KESTRELON_HOST_UNPACK_OUTPUT_FAILED "KestrelonHostUnpackOutputFailed"

// Supplied by the host program if it likes (looked up in the process on each call): when the
// file handed to Kestrelon_Scan_File or Kestrelon_File_Type, or the input of
// Kestrelon_UPX_Unpack, could not be opened or could not be read to its end (a read that failed
// part-way, not a file that ended early), the library calls it with the errno that says why,
// just before it answers as it does for an unreadable file (0, or 20). A file whose scan the
// host's scan yield ended is not told here: the host asked for that. The host can tell a clean
// file from one whose bytes the library never saw.
typedef KestrelonHostErrorFn KestrelonHostFileNotReadFn;
#define KESTRELON_HOST_FILE_NOT_READ "KestrelonHostFileNotRead"

// A file the host holds open can be handed to any export that takes a path by its name
// "/proc/self/fd/N": opening that name opens the very file, whatever became of its path. The
// library reads such a file through the host's descriptor itself, at positions of its own, so
// the host's own position in it stays as it was.

#ifdef __cplusplus
}
#endif

#endif
