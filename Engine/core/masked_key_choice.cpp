#include "masked_key_choice.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "gram_frequency.h"
#include "gram_scan.h"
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
  double chance;  // how often the key occurs at a position by chance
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

// What each fixed byte of the window at `offset` adds to a key's rarity: alone, or given the
// byte before it when that one is under the mask too.
struct ByteWeights {
  std::array<uint16_t, WindowBytes> alone{};
  std::array<uint16_t, WindowBytes> followingFixed{};
};

ByteWeights WeightsAt(const std::vector<uint16_t>& elements, size_t offset, KeyMask literals) {
  ByteWeights weights;
  for (unsigned i = 0; i < WindowBytes; ++i) {
    if ((literals >> i & 1) == 0) continue;
    const auto byte = static_cast<uint8_t>(elements[offset + i]);
    weights.alone[i] = static_cast<uint16_t>(ByteRarity(byte));
    if (i > 0 && (literals >> (i - 1) & 1) != 0)
      weights.followingFixed[i] = static_cast<uint16_t>(
          FollowerRarity(static_cast<uint8_t>(elements[offset + i - 1]), byte));
  }
  return weights;
}

unsigned KeyRarity(const ByteWeights& weights, unsigned mask) {
  unsigned rarity = 0;
  for (unsigned i = 0; i < WindowBytes; ++i)
    if ((mask >> i & 1) != 0)
      rarity += i > 0 && (mask >> (i - 1) & 1) != 0 ? weights.followingFixed[i] : weights.alone[i];
  return rarity;
}

double Chance(unsigned rarity) { return std::exp2(-static_cast<double>(rarity) / 8); }

RecordKeys BestKeys(const std::vector<uint16_t>& elements) {
  std::array<int, MaskCount> rarity;
  rarity.fill(-1);
  std::array<uint32_t, MaskCount> offsets{};
  for (size_t offset = 0; offset < elements.size(); ++offset) {
    const KeyMask literals = LiteralsAt(elements, offset);
    if ((literals & 1) == 0) continue;
    const ByteWeights weights = WeightsAt(elements, offset, literals);
    // Every mask within the fixed elements that keeps the first of them.
    for (unsigned sub = literals; sub != 0; sub = (sub - 1) & literals) {
      if ((sub & 1) == 0) continue;
      const auto r = static_cast<int>(KeyRarity(weights, sub));
      if (r <= rarity[sub]) continue;
      rarity[sub] = r;
      offsets[sub] = static_cast<uint32_t>(offset);
    }
  }
  RecordKeys keys;
  for (unsigned mask = 1; mask < MaskCount; mask += 2)
    if (rarity[mask] >= 0)
      keys.push_back({static_cast<KeyMask>(mask), static_cast<uint16_t>(rarity[mask]),
                      offsets[mask], Chance(static_cast<unsigned>(rarity[mask]))});
  std::sort(keys.begin(), keys.end(), [](const RecordKey& a, const RecordKey& b) {
    return a.rarity != b.rarity ? a.rarity > b.rarity : a.mask < b.mask;
  });
  return keys;
}

constexpr KeyMask SingleByte = 1;

// Drops masks as the header says. A mask that is some record's last is kept; should more such
// masks be left than the scan takes, the single-byte mask, which every record fits, joins them
// for good so that the others can go. Each record's two rarest keys under the masks in play are
// kept up to date as masks go, so that a drop revisits only the records whose best or second key
// it took.
class MaskElimination {
 public:
  explicit MaskElimination(const std::vector<RecordKeys>& keys)
      : keys_(keys), ranked_(keys.size()) {
    for (const RecordKeys& k : keys)
      for (const RecordKey& key : k) active_[key.mask] = true;
  }

  std::array<bool, MaskCount> Run() {
    Rank();
    for (;;) {
      // The masks that are no record's best go at once: that changes no record's key.
      for (unsigned mask = 1; mask < MaskCount; mask += 2)
        if (active_[mask] && bestCount_[mask] == 0 && !Pinned(mask)) Drop(mask);
      unsigned count = 0;
      int cheapest = -1;
      for (unsigned mask = 1; mask < MaskCount; mask += 2) {
        if (!active_[mask]) continue;
        ++count;
        if (lastCount_[mask] != 0 || Pinned(mask)) continue;
        if (cheapest < 0 || loss_[mask] < loss_[static_cast<unsigned>(cheapest)])
          cheapest = static_cast<int>(mask);
      }
      if (cheapest < 0) {
        if (count <= MaxKeyMasks) break;
        active_[SingleByte] = true;
        singleBytePinned_ = true;
        Rank();
        continue;
      }
      if (count <= MaxKeyMasks && loss_[static_cast<unsigned>(cheapest)] >= ProbeWorth) break;
      Drop(static_cast<unsigned>(cheapest));
    }
    return active_;
  }

  // The record's rarest key under the masks left, or none.
  const RecordKey* Best(size_t record) const {
    const uint32_t best = ranked_[record].best;
    return best == None ? nullptr : &keys_[record][best];
  }

 private:
  static constexpr uint32_t None = UINT32_MAX;
  // A record's two rarest keys in play, as places in its list; the second may be missing.
  struct Ranked {
    uint32_t best = None;
    uint32_t second = None;
  };

  bool Pinned(unsigned mask) const { return singleBytePinned_ && mask == SingleByte; }

  // The first place after `after` (from the start for None) whose mask is in play, or None.
  uint32_t NextActive(size_t record, uint32_t after) const {
    const RecordKeys& k = keys_[record];
    for (size_t i = after == None ? 0 : after + 1; i < k.size(); ++i)
      if (active_[k[i].mask]) return static_cast<uint32_t>(i);
    return None;
  }

  // Adds (sign 1) or takes away (sign -1) what the record's keys count for their masks.
  void Count(size_t record, int sign) {
    const Ranked& r = ranked_[record];
    if (r.best == None) return;  // a record with no literal, which nothing finds
    const RecordKey& best = keys_[record][r.best];
    bestCount_[best.mask] += static_cast<uint32_t>(sign);
    if (r.second == None)
      lastCount_[best.mask] += static_cast<uint32_t>(sign);
    else
      loss_[best.mask] += sign * (keys_[record][r.second].chance - best.chance);
  }

  void Watch(size_t record) {
    const Ranked& r = ranked_[record];
    for (uint32_t place : {r.best, r.second})
      if (place != None)
        watchers_[keys_[record][place].mask].push_back(static_cast<uint32_t>(record));
  }

  void Rank() {
    loss_.fill(0);
    bestCount_.fill(0);
    lastCount_.fill(0);
    for (auto& w : watchers_) w.clear();
    for (size_t record = 0; record < keys_.size(); ++record) {
      Ranked& r = ranked_[record];
      r.best = NextActive(record, None);
      r.second = r.best == None ? None : NextActive(record, r.best);
      Count(record, 1);
      Watch(record);
    }
  }

  void Drop(unsigned mask) {
    active_[mask] = false;
    std::vector<uint32_t> watchers = std::move(watchers_[mask]);
    watchers_[mask] = {};
    for (uint32_t record : watchers) {
      Ranked& r = ranked_[record];
      const bool tookBest = r.best != None && keys_[record][r.best].mask == mask;
      const bool tookSecond = r.second != None && keys_[record][r.second].mask == mask;
      if (!tookBest && !tookSecond) continue;  // it moved on since it was watched
      Count(record, -1);
      if (tookBest) r.best = r.second;
      r.second = r.best == None ? None : NextActive(record, r.best);
      Count(record, 1);
      Watch(record);
    }
  }

  const std::vector<RecordKeys>& keys_;
  std::array<bool, MaskCount> active_{};
  bool singleBytePinned_ = false;
  std::vector<Ranked> ranked_;
  std::array<double, MaskCount> loss_{};
  std::array<uint32_t, MaskCount> bestCount_{};
  std::array<uint32_t, MaskCount> lastCount_{};
  // The records whose best or second key was under the mask when they were last ranked.
  std::array<std::vector<uint32_t>, MaskCount> watchers_;
};

MaskedKey KeyOf(const std::vector<uint16_t>& elements, unsigned maskIndex, KeyMask mask,
                uint32_t offset, double chance) {
  MaskedKey key;
  key.maskIndex = maskIndex;
  key.offset = offset;
  key.chance = chance;
  for (unsigned i = 0; i < WindowBytes; ++i)
    if ((mask >> i & 1) != 0)
      key.value |= uint64_t{static_cast<uint8_t>(elements[offset + i])} << (8 * i);
  return key;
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
  MaskElimination elimination(keys);
  const std::array<bool, MaskCount> active = elimination.Run();

  std::array<unsigned, MaskCount> index{};
  for (unsigned mask = 1; mask < MaskCount; mask += 2) {
    if (!active[mask]) continue;
    index[mask] = static_cast<unsigned>(plan.masks.size());
    plan.masks.push_back(static_cast<KeyMask>(mask));
  }
  plan.keys.reserve(records.size());
  for (size_t r = 0; r < records.size(); ++r) {
    MaskedKey& key = plan.keys.emplace_back();
    const RecordKey* best = elimination.Best(r);
    if (best == nullptr) continue;
    key = KeyOf(*records[r], index[best->mask], best->mask, best->offset, best->chance);
  }
  return plan;
}

std::optional<MaskedKey> BestKeyUnder(const std::vector<KeyMask>& masks,
                                      const std::vector<uint16_t>& elements) {
  std::optional<MaskedKey> best;
  unsigned bestRarity = 0;
  for (size_t offset = 0; offset < elements.size(); ++offset) {
    const KeyMask literals = LiteralsAt(elements, offset);
    if ((literals & 1) == 0) continue;
    const ByteWeights weights = WeightsAt(elements, offset, literals);
    for (unsigned i = 0; i < masks.size(); ++i) {
      if ((masks[i] & ~literals) != 0) continue;
      const unsigned rarity = KeyRarity(weights, masks[i]);
      if (best && rarity <= bestRarity) continue;
      bestRarity = rarity;
      best = KeyOf(elements, i, masks[i], static_cast<uint32_t>(offset), Chance(rarity));
    }
  }
  return best;
}

double WindowChance(const std::vector<uint16_t>& elements, uint32_t offset) {
  constexpr KeyMask Gram = 0x0F;
  double chance = 0;
  for (uint32_t o = 0; o < GramStride; ++o) {
    const ByteWeights weights = WeightsAt(elements, offset + o, LiteralsAt(elements, offset + o));
    chance += Chance(KeyRarity(weights, Gram));
  }
  return chance;
}

}  // namespace kestrelon::engine
