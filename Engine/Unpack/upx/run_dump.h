// The run-and-dump unpacker: lets a packed Win32 program's own stub decompress it in a
// debugged process, stops it at the stub's final jump and writes the memory image with a
// header repaired to match it.
#ifndef KESTRELON_UNPACK_UPX_RUN_DUMP_H
#define KESTRELON_UNPACK_UPX_RUN_DUMP_H

#include "debug_target.h"

namespace kestrelon::upx {

enum DumpResult : int {
  kDumpWritten = 0,
  kDumpNotStarted = 2,
  kDumpOutputNotCreatable = 3,
  kDumpProcessEnded = 4,
  kDumpStubEndNotFound = 5,
  kDumpInputNotOpenable = 6,
  kDumpMappingFailed = 7,
  kDumpViewFailed = 8,
  kDumpWaitFailed = 9,
};

// How long the started program may take to reach the end of its stub.
inline constexpr unsigned kDumpTimeoutMs = 60000;

int dumpUnpackedImageWith(DebugTarget& target, const char* input, const char* output,
                          unsigned timeoutMs = kDumpTimeoutMs);

}  // namespace kestrelon::upx

#endif
