// The forge's DJGPP COFF packing: a COFF image (behind its DOS stub, if any) becomes a packed
// COFF image whose pack header and compressed data follow its own headers; the stub stays in
// front and an Allegro data file at the end.
#ifndef KESTRELON_TESTS_FORGE_DJGPP_FORGE_H
#define KESTRELON_TESTS_FORGE_DJGPP_FORGE_H

#include <cstdint>
#include <functional>

#include "forge.h"

namespace kestrelon::forge {

// A COFF executable as the unpacker restores it: file header, optional header and the text,
// data and bss section headers (168 bytes), text right behind them, data behind text.
struct CoffSpec {
  size_t textLength = 6000;
  size_t dataLength = 800;
  uint32_t textAddress = 0x10A8;
  uint32_t seed = 1;
};
Bytes makeCoffImage(const CoffSpec& spec);

// A DOS stub with the mark that DJGPP stubs carry at offset 512, whose MZ header spans
// `pages` pages with `lastPage` bytes in the last one (the COFF image begins where it ends).
Bytes makeGo32Stub(uint16_t pages, uint16_t lastPage);

// An Allegro data file of `length` bytes in all: data, then "slh+" and the length big-endian.
Bytes makeAllegroDataFile(size_t length, uint32_t seed);

struct DjgppOptions : PackOptions {
  Bytes stub;                   // empty: a COFF image without stub
  Bytes allegro;                // appended behind the packed image
  size_t loaderLength = 0x200;  // bytes between the COFF headers and the pack header
  // Changes the image after filtering, before compression, for damaged files.
  std::function<void(Bytes&)> editImage;
};
// Before version 11 the call-trick byte travels in the top byte of the 32-bit value behind the
// compressed data, and the header's own cto byte is left wrong on purpose.
Bytes packDjgpp(const Bytes& coff, const DjgppOptions& options = {});

}  // namespace kestrelon::forge

#endif
