#include "masked_key_choice.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "gram_frequency.h"
#include "pattern_trie.h"

namespace kestrelon::engine {
namespace {

constexpr unsigned WindowBytes = 8;
constexpr unsigned MaskCount = 256;

// A probe a byte is worth this many keys that occur at a position by chance: about what the
// look-up of a key that is there costs against one more mask probed at every position, allowing
// for the pair table reckoning the bytes of a set's keys some four times rarer than they turn out.
constexpr double ProbeWorth = 1.0 / 256;

// A record's best key under each mask that fits it somewhere, rarest first.
struct RecordKey {
  KeyMask mask;
  uint16_t rarity;  // in eighths of a bit
  uint32_t offset;
};
using RecordKeys = std::vector<RecordKey>;

bool IsLiteral(uint16_t element) { return element != PatternWildcard; }

// The fixed elements from `offset` on, as the bits of a mask.
KeyMask LiteralsAt(const std::vector<uint16_t>& elements, size_t offset) {
  KeyMask literals = 0;
  for (unsigned i = 0; i < WindowBytes && offset + i < elements.size(); ++i)
    if (IsLiteral(elements[offset + i])) literals |= static_cast<KeyMask>(1u << i);
  return literals;
}

// Each byte weighs what it adds given the byte before it when that one is under the mask too.
unsigned KeyRarity(const std::vector<uint16_t>& elements, size_t offset, KeyMask mask) {
  unsigned rarity = 0;
  for (unsigned i = 0; i < WindowBytes; ++i) {
    if ((mask >> i & 1) == 0) continue;
    const auto byte = static_cast<uint8_t>(elements[offset + i]);
    if (i > 0 && (mask >> (i - 1) & 1) != 0)
      rarity += FollowerRarity(static_cast<uint8_t>(elements[offset + i - 1]), byte);
    else
      rarity += ByteRarity(byte);
  }
  return rarity;
}

RecordKeys BestKeys(const std::vector<uint16_t>& elements) {
  std::array<int, MaskCount> rarity;
  rarity.fill(-1);
  std::array<uint32_t, MaskCount> offsets{};
  for (size_t offset = 0; offset < elements.size(); ++offset) {
    const KeyMask literals = LiteralsAt(elements, offset);
    if ((literals & 1) == 0) continue;
    // Every mask within the fixed elements that keeps the first of them.
    for (unsigned sub = literals; sub != 0; sub = (sub - 1) & literals) {
      if ((sub & 1) == 0) continue;
      const auto r = static_cast<int>(KeyRarity(elements, offset, static_cast<KeyMask>(sub)));
      if (r > rarity[sub]) {
        rarity[sub] = r;
        offsets[sub] = static_cast<uint32_t>(offset);
      }
    }
  }
  RecordKeys keys;
  for (unsigned mask = 1; mask < MaskCount; mask += 2)
    if (rarity[mask] >= 0)
      keys.push_back(
          {static_cast<KeyMask>(mask), static_cast<uint16_t>(rarity[mask]), offsets[mask]});
  std::stable_sort(keys.begin(), keys.end(),
                   [](const RecordKey& a, const RecordKey& b) { return a.rarity > b.rarity; });
  return keys;
}

// How often a key of this rarity occurs at a position by chance.
double Chance(unsigned rarity) { return std::exp2(-static_cast<double>(rarity) / 8); }

// A record's two rarest keys under the masks still in play; the second may be missing.
struct TwoBest {
  const RecordKey* best = nullptr;
  const RecordKey* second = nullptr;
};

TwoBest BestTwo(const RecordKeys& keys, const std::array<bool, MaskCount>& active) {
  TwoBest two;
  for (const RecordKey& key : keys) {
    if (!active[key.mask]) continue;
    if (two.best == nullptr) {
      two.best = &key;
      continue;
    }
    two.second = &key;
    break;
  }
  return two;
}

// Drops masks as the header says. A mask that is some record's last is kept; should more such
// masks be left than the scan takes, the single-byte mask, which every record fits, joins them
// for good so that the others can go.
std::array<bool, MaskCount> ChooseMasks(const std::vector<RecordKeys>& keys) {
  std::array<bool, MaskCount> active{};
  for (const RecordKeys& k : keys)
    for (const RecordKey& key : k) active[key.mask] = true;
  constexpr KeyMask SingleByte = 1;
  bool singleBytePinned = false;
  for (;;) {
    std::array<double, MaskCount> loss{};
    std::array<bool, MaskCount> last{};
    for (const RecordKeys& k : keys) {
      const TwoBest two = BestTwo(k, active);
      if (two.best == nullptr) continue;  // a record with no literal, which nothing finds
      if (two.second == nullptr)
        last[two.best->mask] = true;
      else
        loss[two.best->mask] += Chance(two.second->rarity) - Chance(two.best->rarity);
    }
    unsigned count = 0;
    int cheapest = -1;
    for (unsigned mask = 1; mask < MaskCount; mask += 2) {
      if (!active[mask]) continue;
      ++count;
      if (last[mask] || (singleBytePinned && mask == SingleByte)) continue;
      if (cheapest < 0 || loss[mask] < loss[static_cast<unsigned>(cheapest)])
        cheapest = static_cast<int>(mask);
    }
    if (cheapest < 0) {
      if (count <= MaxKeyMasks) break;
      active[SingleByte] = true;
      singleBytePinned = true;
      continue;
    }
    if (count <= MaxKeyMasks && loss[static_cast<unsigned>(cheapest)] >= ProbeWorth) break;
    active[static_cast<unsigned>(cheapest)] = false;
  }
  return active;
}

}  // namespace

uint64_t KeyMaskWord(KeyMask mask) {
  uint64_t word = 0;
  for (unsigned i = 0; i < WindowBytes; ++i)
    if ((mask >> i & 1) != 0) word |= uint64_t{0xFF} << (8 * i);
  return word;
}

MaskedKeyPlan PlanMaskedKeys(const std::vector<const std::vector<uint16_t>*>& records) {
  MaskedKeyPlan plan;
  if (records.empty()) return plan;
  std::vector<RecordKeys> keys;
  keys.reserve(records.size());
  for (const std::vector<uint16_t>* elements : records) keys.push_back(BestKeys(*elements));
  const std::array<bool, MaskCount> active = ChooseMasks(keys);

  std::array<unsigned, MaskCount> index{};
  for (unsigned mask = 1; mask < MaskCount; mask += 2) {
    if (!active[mask]) continue;
    index[mask] = static_cast<unsigned>(plan.masks.size());
    plan.masks.push_back(static_cast<KeyMask>(mask));
  }
  plan.keys.reserve(records.size());
  for (size_t r = 0; r < records.size(); ++r) {
    MaskedKey& key = plan.keys.emplace_back();
    const RecordKey* best = BestTwo(keys[r], active).best;
    if (best == nullptr) continue;
    key.maskIndex = index[best->mask];
    key.offset = best->offset;
    for (unsigned i = 0; i < WindowBytes; ++i)
      if ((best->mask >> i & 1) != 0)
        key.value |= uint64_t{static_cast<uint8_t>((*records[r])[key.offset + i])} << (8 * i);
  }
  return plan;
}

}  // namespace kestrelon::engine
