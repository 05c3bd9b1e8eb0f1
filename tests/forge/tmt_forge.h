// The forge's TMT packing: the "Adam" image behind its stub chain becomes a packed Adam image
// whose decompressed data carries the filtered image, the relocations as a delta stream (their
// words byte-reversed in the image), the entry point and the distance to the image's end.
#ifndef KESTRELON_TESTS_FORGE_TMT_FORGE_H
#define KESTRELON_TESTS_FORGE_TMT_FORGE_H

#include <cstdint>
#include <functional>
#include <vector>

#include "forge.h"

namespace kestrelon::forge {

// An Adam program: the 44-byte header, the image and its relocations (32-bit little-endian
// image offsets, each at least 4, ascending), then the overlay.
struct AdamSpec {
  size_t imageLength = 6000;
  uint32_t entry = 0x1234;
  std::vector<uint32_t> relocations;
  uint32_t seed = 1;
  Bytes overlay;
};
Bytes makeAdamProgram(const AdamSpec& spec);

// Stubs the walk steps over: an MZ stub of `length` bytes (with `newHeader`, one whose
// relocation-table offset 0x40 and offset 60 send the walk on to that position) and a BW stub.
Bytes makeMzStub(size_t length, uint32_t newHeader = 0);
Bytes makeBwStub(size_t length);

struct TmtOptions : PackOptions {
  size_t loaderLength = 0x100;  // bytes between the Adam header and the pack header
  // Changes the decompressed data before compression, for damaged files.
  std::function<void(Bytes&)> editDecompressed;
};
// `file` is the stub chain followed by the Adam program, which begins at `adamOffset`.
Bytes packTmt(const Bytes& file, size_t adamOffset, const TmtOptions& options = {});

}  // namespace kestrelon::forge

#endif
