// The run-and-dump unpacker: lets a packed Win32 program's own stub decompress it in a
// debugged process, stops it at the stub's final jump and writes the memory image with a
// header repaired to match it.
#ifndef KESTRELON_UNPACK_UPX_RUN_DUMP_H
#define KESTRELON_UNPACK_UPX_RUN_DUMP_H

#include "debug_target.h"

namespace kestrelon::upx {

enum DumpResult : int {
  DumpWritten = 0,
  DumpNotStarted = 2,
  DumpOutputNotCreatable = 3,
  DumpProcessEnded = 4,
  DumpStubEndNotFound = 5,
  DumpInputNotOpenable = 6,
  DumpMappingFailed = 7,
  DumpViewFailed = 8,
  DumpWaitFailed = 9,
};

// How long the started program may take to reach the end of its stub.
inline constexpr unsigned DumpTimeoutMs = 60000;

int dumpUnpackedImageWith(DebugTarget& target, const char* input, const char* output,
                          unsigned timeoutMs = DumpTimeoutMs);

}  // namespace kestrelon::upx

#endif
