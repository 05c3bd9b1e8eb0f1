// Watcom LE programs for the unpacker's tests: a small LE image builder that writes originals
// in the layout the restored files take (tables one behind the other, pages numbered in order,
// fixup records page by page), and the packing of such a program into a packed LE file.
#ifndef KESTRELON_TESTS_FORGE_WCLE_FORGE_H
#define KESTRELON_TESTS_FORGE_WCLE_FORGE_H

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "forge.h"

namespace kestrelon::forge {

struct LeObject {
  uint32_t virtualSize = 0;  // at least the data's length
  uint32_t flags = 0x2045;
  uint32_t relocationBase = 0;
  Bytes data;
};

enum class LeFixupKind { Offset32, SelfRelative32, Selector16 };

// A fixup whose source is `offset` bytes into object `object` (1-based).
struct LeFixup {
  LeFixupKind kind = LeFixupKind::Offset32;
  uint32_t object = 1;
  uint32_t offset = 0;
  uint32_t targetObject = 1;
  uint32_t targetOffset = 0;  // not used by selector fixups
};

// An entry table bundle: type 0 (unused ordinals, `count` of them) or type 3 (32-bit
// entries of object `object`, each a flags byte and an offset).
struct LeBundle {
  uint8_t type = 3;
  uint8_t count = 0;  // type 0 only; type 3 counts its entries
  uint16_t object = 1;
  std::vector<std::pair<uint8_t, uint32_t>> entries;
};

struct LeProgram {
  Bytes stub;             // everything in front of the LE header
  uint32_t exeStart = 0;  // offset of the last DOS header in the stub
  uint32_t pageSize = 4096;
  std::vector<LeObject> objects;
  uint32_t eipObject = 1, eipOffset = 0;
  uint32_t espObject = 1, espOffset = 0;
  uint32_t autoDataObject = 0;
  Bytes residentNames;
  Bytes nonResidentNames;
  std::vector<LeBundle> entries;
  std::vector<LeFixup> fixups;
  Bytes overlay;  // behind the non-resident names
};

// A DOS stub of `length` bytes (at least 64) whose new-header field points behind it.
Bytes leDosStub(size_t length);

// The LE file of `program`. The image must end in a non-zero byte on the last page, so that
// the page sizes say exactly where it ends.
Bytes buildLe(const LeProgram& program);

struct WcleOptions : PackOptions {
  size_t loaderLength = 40;  // bytes in front of the pack header in the data pages
  Bytes packedFixups = hex("07 00 10 00 01 20 00");  // the packed file's own fixup records
  // The pack header's cto byte; -1: the filter's. Headers below version 11 carry it in the
  // block's trailer, which is what counts there.
  int headerCto = -1;
  // Changes the decompressed block before it is compressed (damaged files for tests).
  std::function<void(Bytes& block)> editBlock;
};

// The packed LE file of `program`: the same stub, an LE header with one object whose pages
// hold the loader bytes, the pack header and the compressed block, the names of the
// original, its entries moved to flat addresses in object 1, then the overlay.
Bytes packWcle(const LeProgram& program, const WcleOptions& options = {});

// A program of three objects (code, data, stack) with every kind of fixup, a page-crossing
// 32-bit fixup, entries and names; `seed` varies the bytes.
LeProgram sampleLeProgram(uint32_t seed, bool withCalls = true);

}  // namespace kestrelon::forge

#endif
