// Feeds raw bytes, and forged packed files damaged as the input says, to UnpackFile. Every call
// must end in 0 or 20, and a 20 must leave no output file. The same file then goes through the
// run-and-dump unpacker's header reading, which on this platform ends at "not started" at best.
//
// Input layout: raw bytes, or the marker 0xF0 followed by format, method, filter, length and
// seed bytes that forge a packed file, then (position, xor) triples applied to it.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "Engine/Unpack/upx/run_dump.h"
#include "tests/forge/forge.h"
#include "unpack_fuzz_support.h"

namespace {

using kestrelon::forge::Bytes;

constexpr uint8_t ForgeMarker = 0xF0;

Bytes forged(const uint8_t* data, size_t size) {
  namespace forge = kestrelon::forge;
  const int format = data[1] % 4;
  const int method = 2 + data[2] % 6;
  const int filter = data[3] % 10;
  const size_t length = 256 + size_t{data[4]} * 16;
  const Bytes original = forge::sampleBytes(length, data[5], true);
  Bytes packed;
  switch (format) {
    case 0:
    case 1: {
      forge::DosOptions o;
      o.method = method;
      o.level = 1;  // the fastest compression: the packed bytes only need to be valid
      o.filter = filter;
      packed = format == 0 ? forge::packCom(original, o) : forge::packSys(original, o);
      break;
    }
    case 2: {
      forge::TosOptions o;
      o.method = method;
      o.level = 1;
      o.absolute = data[3] & 1;
      packed = forge::packTos(
          forge::makeTosProgram(static_cast<uint32_t>(length), 64, data[5], o.absolute),
          Bytes(data[3], 0x55), o);
      break;
    }
    default: {
      forge::LinuxOptions o;
      o.method = method;
      o.level = 1;
      o.version = 8 + data[3] % 4;
      o.blockSize = 512;
      o.loaderLength = 64;
      packed = forge::packLinux(original, o);
      break;
    }
  }
  for (size_t i = 6; i + 3 <= size; i += 3) {
    const size_t at = (size_t{data[i]} | size_t{data[i + 1]} << 8) % packed.size();
    packed[at] ^= data[i + 2];
  }
  return packed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kestrelon::fuzz::UnpackWorkspace workspace("in");
  if (size >= 6 && data[0] == ForgeMarker) {
    const Bytes packed = forged(data, size);
    workspace.unpackAndCheck(packed.data(), packed.size());
  } else {
    workspace.unpackAndCheck(data, size);
  }
  static const auto target = kestrelon::upx::makePlatformDebugTarget();
  const int dump = kestrelon::upx::dumpUnpackedImageWith(*target, workspace.input().c_str(),
                                                         workspace.output().c_str());
  if (dump != 2 && dump != 5 && dump != 7 && dump != 8) abort();
  if (access(workspace.output().c_str(), F_OK) == 0) abort();
  return 0;
}
