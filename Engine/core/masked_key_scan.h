// The probe of every position under a few byte masks (masked_key_choice.h): the eight bytes at a
// position are kept under each mask, hashed, and tested in one bitmap of the keys' hashes. The
// vector path builds the masked words of eight positions at once with byte shuffles from one
// sixteen-byte load and tests them with gathers; the plain path takes one position at a time.
#ifndef KESTRELON_ENGINE_MASKED_KEY_SCAN_H
#define KESTRELON_ENGINE_MASKED_KEY_SCAN_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gram_scan.h"
#include "hashed_bit_set.h"
#include "masked_key_choice.h"

namespace kestrelon::engine {

// A masked word's hash: both halves multiplied, so that the vector path can work it out in
// 32-bit lanes.
inline uint32_t MaskedKeyHash(uint64_t key) {
  return static_cast<uint32_t>(key) * 0x9E3779B1u + static_cast<uint32_t>(key >> 32) * 0x85EBCA77u;
}

// The eight bytes at p, of which `available` are in range; those past it read as 0.
inline uint64_t WindowWordAt(const uint8_t* p, size_t available) {
  uint64_t word = 0;
  std::memcpy(&word, p, available < sizeof word ? available : sizeof word);
  return word;
}

// What the probe needs: the masks, as 64-bit words, and the bitmap of the keys' hashes.
struct MaskedKeyFilter {
  unsigned maskCount = 0;
  std::array<uint64_t, MaxKeyMasks> masks{};
  HashedBitSet bitmap;
};

// Called for each position whose bytes may hold a key, with bit i of `masks` set for each mask
// i that may; returns the limit the scan goes on to (the one it was given, or a lower one).
using MaskedKeyHitHandler = size_t (*)(void* context, size_t position, unsigned masks);

// Bit i set for each mask i whose key the window word may be, of the masks `among` (bit i for
// mask i).
[[gnu::always_inline]] inline unsigned ProbeMaskedKeys(uint64_t word, const MaskedKeyFilter& filter,
                                                       unsigned among = ~0u) {
  unsigned masks = 0;
  for (unsigned i = 0; i < filter.maskCount; ++i)
    if ((among >> i & 1) != 0)
      masks |= static_cast<unsigned>(filter.bitmap.MayHold(MaskedKeyHash(word & filter.masks[i])))
               << i;
  return masks;
}

// Visits the positions begin, begin + 1, ... below `limit` whose bytes may hold a key, in order.
// Bytes up to `end` may be read; limit <= end.
void ScanMaskedKeys(GramScanPath path, const uint8_t* data, size_t begin, size_t limit, size_t end,
                    const MaskedKeyFilter& filter, MaskedKeyHitHandler hit, void* context);

}  // namespace kestrelon::engine

#endif
