// The forge's Win32 PE packing: turns a real PE program or DLL into a packed file of three
// sections as the format descriptions lay it out (the image, filtered and with its imports,
// relocations, exports and resources in the packer's own forms, compressed into the second
// section behind the pack header; the packed import area, the export copy and the kept
// resources in the third).
#ifndef KESTRELON_TESTS_FORGE_PE_FORGE_H
#define KESTRELON_TESTS_FORGE_PE_FORGE_H

#include <cstdint>
#include <functional>
#include <vector>

#include "forge.h"

namespace kestrelon::forge {

// Offsets within the decompressed block, for tests that tamper with it.
struct PeBlockLayout {
  uint32_t imageSize = 0;    // the image runs from 0 to here
  uint32_t importList = 0;   // 0 when there is none
  uint32_t relocations = 0;  // 0 when there is none
  uint32_t extra = 0;        // the extra information: PE header, section table, records
  uint32_t records = 0;      // the first record behind the section table
};

struct PeOptions : PackOptions {
  PeOptions() {
    version = 12;
    filter = 0x16;
  }
  // Import names go back to a fresh area (the record's DLL-name RVA) instead of their places.
  bool dllNameArea = false;
  // Ordinal imports as 32-bit values stored in the third section instead of inline ordinals.
  bool ordinalsInThirdSection = false;
  // Resource types left uncompressed in the third section (numeric types only).
  std::vector<uint32_t> keptResourceTypes = {14, 16};
  // The resource record's icon count; -1 takes the first kept group icon's own count and
  // leaves 1 in its kept copy, as a packer does to show one icon.
  int iconCount = -1;
  // Leave the image's resource directory in place (the unpacker must then not rewrite it).
  bool keepImageResourceDirectory = false;
  // A DOS stub carrying "32STUB" at offset 512.
  bool rtmStub = false;
  // Where the pack header starts before the second section's data (32 to 64 bytes); the
  // compressed data follow it directly.
  size_t headerLead = 32;
  // The pack header in the third section, `headerOffsetInThird` bytes into it. The compressed
  // data stay where a header found before the second section would have them: at the second
  // section's data minus 64, plus the header's offset in the bytes searched, plus its size.
  bool headerInThirdSection = false;
  size_t headerOffsetInThird = 0;
  // Mark the file as packed by a non-empty last data directory instead of the entry point.
  bool reservedDirectory = false;
  // Bytes after the rounded end of the third section.
  Bytes overlay;
  // Called on the decompressed block before it is compressed.
  std::function<void(Bytes& block, const PeBlockLayout& layout)> tamperBlock;
};

struct PackedPe {
  Bytes file;
  size_t peOffset = 0;      // the PE signature
  size_t sectionTable = 0;  // the packed file's three section headers
  size_t packHeader = 0;    // "UPX!"
  size_t thirdSection = 0;  // file offset of the third section's raw data
  uint32_t thirdRva = 0;
  PeBlockLayout block;
};

PackedPe packPe(const Bytes& original, const PeOptions& options = {});

// A small program (or DLL) written from the PE format alone: code with calls, relocated data,
// imports by name and by ordinal, exports with a forwarder, resources with a group icon and a
// named type. For tests and fuzzing without a cross compiler.
Bytes makeSyntheticPe(uint32_t seed, bool dll);

}  // namespace kestrelon::forge

#endif
