// Feeds packed PE files to UnpackFile, forged from a synthetic original with the options the
// input chooses and then damaged as it says: inside the decompressed block (the extra
// information, the import list, the relocation data; the forge seals it again, so the damage
// gets past the checksums) and in the packed file itself. Every call must end in 0 or 20, and a
// 20 must leave no output file.
//
// Input: method, filter, option bits, seed; then (kind, position low, position high, value)
// groups.
#include <cstdint>
#include <vector>

#include "tests/forge/pe_forge.h"
#include "unpack_fuzz_support.h"

namespace {

using kestrelon::forge::Bytes;
using kestrelon::forge::PeBlockLayout;

struct Damage {
  int kind;
  size_t position;
  uint8_t value;
  uint32_t word() const { return value < 0x80 ? value : value * 0x01010101u; }
};

void set32(Bytes& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

Bytes forged(const uint8_t* data, size_t size) {
  namespace forge = kestrelon::forge;
  static const int Filters[] = {0, 0x16, 0x26, 0x11};
  const uint8_t flags = data[2];
  forge::PeOptions o;
  o.method = 2 + data[0] % 6;
  o.level = 1;
  o.filter = Filters[data[1] % 4];
  o.dllNameArea = flags & 0x02;
  o.ordinalsInThirdSection = flags & 0x04;
  o.headerInThirdSection = flags & 0x08;
  o.keepImageResourceDirectory = flags & 0x10;
  o.reservedDirectory = flags & 0x20;
  if (flags & 0x40) o.overlay = Bytes(64, 0xA5);
  o.keptResourceTypes = (flags & 0x80) ? std::vector<uint32_t>{3, 14} : std::vector<uint32_t>{14};

  std::vector<Damage> damage;
  for (size_t i = 4; i + 4 <= size; i += 4)
    damage.push_back({data[i] % 4, size_t{data[i + 1]} | size_t{data[i + 2]} << 8, data[i + 3]});
  o.tamperBlock = [&damage](Bytes& block, const PeBlockLayout& layout) {
    for (const Damage& d : damage) {
      if (d.kind == 0) block[(layout.imageSize + d.position) % block.size()] = d.value;
      if (d.kind == 1) set32(block, (layout.extra + d.position) % (block.size() - 3), d.word());
    }
  };
  Bytes packed = forge::packPe(forge::makeSyntheticPe(data[3], flags & 0x01), o).file;
  for (const Damage& d : damage) {
    if (d.kind == 2) packed[d.position % packed.size()] ^= d.value;
    if (d.kind == 3) set32(packed, d.position % (packed.size() - 3), d.word());
  }
  return packed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kestrelon::fuzz::UnpackWorkspace workspace("in.exe");
  if (size < 4) return 0;
  const Bytes packed = forged(data, size);
  workspace.unpackAndCheck(packed.data(), packed.size());
  return 0;
}
