// The forge's DOS MZ packing: an original MZ program becomes a small MZ program whose load
// image carries the pack header, the compressed original load image with its relocations in
// the packer's compact stream, the start-up values and the flag byte that announces them.
#ifndef KESTRELON_TESTS_FORGE_EXE_FORGE_H
#define KESTRELON_TESTS_FORGE_EXE_FORGE_H

#include <cstdint>
#include <functional>
#include <vector>

#include "forge.h"

namespace kestrelon::forge {

struct MzRelocation {
  uint16_t offset;
  uint16_t segment;
};

// An original in the form the unpacker rebuilds: 32-byte header, relocation table at 0x20
// padded with zero entries to a multiple of four, the load image, then the overlay. Every
// relocation points at the segment word of a far call (9A oo oo ss ss) placed for it.
struct MzProgramSpec {
  size_t imageLength = 4000;
  uint32_t seed = 1;
  std::vector<MzRelocation> relocations;
  uint16_t farCallSegment = 0x0012;  // the segment word written at each relocation
  uint16_t minParagraphs = 0x0040, maxParagraphs = 0xFFFF;
  uint16_t ss = 0x0100, sp = 0x0200, ip = 0x0010, cs = 0x0000;
  Bytes overlay;
};
Bytes makeMzProgram(const MzProgramSpec& spec);

struct ExeOptions : PackOptions {
  int format = 3;  // or 7
  // Which start-up values travel in the trailer (flag bits 0x02-0x20); the others stay in the
  // packed header, IP and CS at its offset 28.
  uint8_t trailer = 0x3E;
  // Skip to relocations with code 0 (far-call search) wherever the search lands on them.
  bool farCallSearch = true;
  // With no relocations: set flag bit 0x01 (else an empty stream is stored).
  bool noRelocationFlag = true;
  bool zmSignature = false;
  size_t loaderHead = 24;  // bytes in front of the pack header in the load image
  size_t loaderTail = 40;  // bytes between the compressed data and the trailer
  // Changes the data before compression (image, stream and length word), for damaged files.
  std::function<void(Bytes&)> editDecompressed;
};

// Where the parts of a forged file lie, for tests that damage them.
struct ExeLayout {
  size_t loadImage = 0;    // file offset of the load image
  size_t header = 0;       // file offset of "UPX!"
  size_t flagByte = 0;     // file offset of the flag byte (the load image's last byte)
  size_t imageLength = 0;  // length of the original load image inside the decompressed data
  Bytes decompressed;      // what the compressed data decompresses to
};

Bytes packExe(const Bytes& original, const ExeOptions& options = {}, ExeLayout* layout = nullptr);
// The packer's relocation stream for a load image (without the length word behind it).
Bytes exeRelocationStream(const Bytes& image, const std::vector<MzRelocation>& relocations,
                          bool farCallSearch);

}  // namespace kestrelon::forge

#endif
