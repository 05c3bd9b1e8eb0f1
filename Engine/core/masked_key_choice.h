// Which fixed bytes find the records that no eight-byte window of at most one wildcard singles
// out: records of six elements or fewer, and those whose wildcards lie close together.
//
// Such a record is found through a masked key: the bytes of an eight-byte window under a byte
// mask, at some offset of the record, every byte under the mask fixed in the record. The scan
// probes every position under every mask of the set, so each mask costs it one probe a byte
// whatever it holds, while each key costs it the positions where its bytes happen to occur. So the
// masks are chosen for the set as a whole: from all the masks some record can use, the one whose
// loss costs the least is dropped while what it saves is worth less than a probe (or more masks
// are left than the scan takes), and each record then takes its rarest key under the masks left.
// How rare a key is comes from the byte-pair table of everyday executables.
#ifndef KESTRELON_ENGINE_MASKED_KEY_CHOICE_H
#define KESTRELON_ENGINE_MASKED_KEY_CHOICE_H

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrelon::engine {

// The most masks one scan probes.
inline constexpr unsigned MaxKeyMasks = 8;

// A byte mask of a window: bit i set when byte i is under the mask. Byte 0 always is, since a
// mask that starts later is the same mask at a later offset.
using KeyMask = uint8_t;

// The 64-bit word that keeps a little-endian window's bytes under the mask.
uint64_t KeyMaskWord(KeyMask mask);

struct MaskedKey {
  unsigned maskIndex = 0;  // into MaskedKeyPlan::masks
  uint32_t offset = 0;     // elements from the record's start
  uint64_t value = 0;      // the record's bytes from `offset` under the mask, little-endian
  double chance = 1;       // how often the key occurs at a position by chance
};

struct MaskedKeyPlan {
  std::vector<KeyMask> masks;   // at most MaxKeyMasks
  std::vector<MaskedKey> keys;  // one for each record given, in order
};

// Each record needs a literal element: one without gets a key that nothing finds.
MaskedKeyPlan PlanMaskedKeys(const std::vector<const std::vector<uint16_t>*>& records);

// The record's rarest key under the masks, if any fits it.
std::optional<MaskedKey> BestKeyUnder(const std::vector<KeyMask>& masks,
                                      const std::vector<uint16_t>& elements);

// What finding the record through its window at `offset` costs, by the same measure: the chance
// that a sampled gram is one of the window's four (each hit looks up the four starts it leaves,
// and a masked key's hit one key, at every fourth position against every one).
double WindowChance(const std::vector<uint16_t>& elements, uint32_t offset);

}  // namespace kestrelon::engine

#endif
