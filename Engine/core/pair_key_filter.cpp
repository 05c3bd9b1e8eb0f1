#include "pair_key_filter.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "gram_frequency.h"

namespace kestrelon::engine {
namespace {

constexpr unsigned Offsets = PairKeyFilter::Offsets;
// Positions looked at in one step, as the bits of a word.
constexpr size_t Block = 64;
// The pairs a step looks at: every one that makes a position of the step a candidate, a pair at
// offset j of a window ending within it (j + 1 < Offsets).
constexpr size_t PairsPerBlock = Block + Offsets - 2;
double PairShare(uint8_t first, uint8_t second) {
  return ByteShare(first) * std::exp2(-static_cast<double>(FollowerRarity(first, second)) / 8);
}

uint16_t PairAt(const uint8_t* p) {
  uint16_t pair;
  std::memcpy(&pair, p, sizeof pair);
  return pair;  // little-endian: the first byte low
}

uint16_t PairOf(uint8_t first, uint8_t second) {
  return static_cast<uint16_t>(first | unsigned{second} << 8);
}

// The offsets of a key's window whose byte and the next are both under the mask.
unsigned PairedOffsets(uint64_t mask) {
  unsigned paired = 0;
  for (unsigned i = 0; i + 1 < Offsets; ++i)
    if (WindowByte(mask, i) != 0 && WindowByte(mask, i + 1) != 0) paired |= 1u << i;
  return paired;
}

}  // namespace

PairKeyFilter::PairKeyFilter(const std::vector<KeyWindow>& keys) : tables_(1) {
  Tables& t = tables_.front();
  for (const KeyWindow& key : keys) {
    const auto give = [&](uint16_t pair, unsigned offset) {
      t.given[pair / 64] |= uint64_t{1} << (pair % 64);
      t.offsets[pair] |= static_cast<uint8_t>(1u << (Offsets - 1 - offset));
      t.masks[pair] |= static_cast<uint8_t>(1u << key.maskIndex);
    };
    const unsigned paired = PairedOffsets(key.fixed);
    const auto byte = [&](unsigned i) { return WindowByte(key.value, i); };
    int best = -1;
    double bestShare = 2;
    for (unsigned i = 0; i + 1 < Offsets; ++i) {
      if ((paired >> i & 1) == 0) continue;
      if (const double share = PairShare(byte(i), byte(i + 1)); share < bestShare) {
        bestShare = share;
        best = static_cast<int>(i);
      }
    }
    if (best >= 0) {
      const auto i = static_cast<unsigned>(best);
      give(PairOf(byte(i), byte(i + 1)), i);
      continue;
    }
    // No two adjacent fixed bytes: the rarest fixed byte (a key has one at offset 0), followed by
    // any byte.
    unsigned rarest = 0;
    for (unsigned i = 0; i + 1 < Offsets; ++i)
      if (WindowByte(key.fixed, i) != 0 && ByteShare(byte(i)) < ByteShare(byte(rarest))) rarest = i;
    for (unsigned next = 0; next < 256; ++next)
      give(PairOf(byte(rarest), static_cast<uint8_t>(next)), rarest);
  }
  for (size_t pair = 0; pair < Pairs; ++pair)
    if (t.offsets[pair] != 0)
      t.probeChance += std::popcount(unsigned{t.offsets[pair]}) *
                       std::popcount(unsigned{t.masks[pair]}) *
                       PairShare(static_cast<uint8_t>(pair), static_cast<uint8_t>(pair >> 8));
}

void PairKeyFilter::Scan(GramScanPath path, const uint8_t* data, size_t begin, size_t limit,
                         size_t end, const MaskedKeyFilter& filter, MaskedKeyHitHandler hit,
                         void* context) const {
  if (tables_.empty()) return;
  const Tables& t = tables_.front();
  size_t q = begin;
  // A step reads the pairs at q to q + PairsPerBlock - 1, the last one's second byte included.
  for (; q < limit && q + PairsPerBlock + 1 <= end; q += Block) {
    const uint8_t* p = data + q;
    uint64_t given = 0;
    for (unsigned k = 0; k < Block; ++k) {
      const uint16_t pair = PairAt(p + k);
      given |= (t.given[pair / 64] >> (pair % 64) & 1) << k;
    }
    uint64_t givenPast = 0;  // pairs past the step's positions, bit k for pair Block + k
    for (unsigned k = 0; k < PairsPerBlock - Block; ++k) {
      const uint16_t pair = PairAt(p + Block + k);
      givenPast |= (t.given[pair / 64] >> (pair % 64) & 1) << k;
    }
    if ((given | givenPast) == 0) continue;
    // The pair at k, given at offset j, makes position k - j a candidate: the offsets' bits,
    // bit Offsets - 1 - j for offset j, moved up by k - (Offsets - 1).
    // Each candidate is probed under the masks of the keys that gave its pairs.
    uint64_t candidates = 0;
    std::array<uint8_t, Block> masks{};
    const auto mark = [&](unsigned k) {
      const uint16_t pair = PairAt(p + k);
      const uint64_t offsets = t.offsets[pair];
      const uint64_t marked =
          k >= Offsets - 1 ? offsets << (k - (Offsets - 1)) : offsets >> (Offsets - 1 - k);
      candidates |= marked;
      for (uint64_t m = marked; m != 0; m &= m - 1) masks[std::countr_zero(m)] |= t.masks[pair];
    };
    for (; given != 0; given &= given - 1) mark(static_cast<unsigned>(std::countr_zero(given)));
    for (; givenPast != 0; givenPast &= givenPast - 1)
      mark(static_cast<unsigned>(Block + std::countr_zero(givenPast)));
    for (; candidates != 0; candidates &= candidates - 1) {
      const auto lane = static_cast<unsigned>(std::countr_zero(candidates));
      const size_t position = q + lane;
      if (position >= limit) break;
      uint64_t word;
      std::memcpy(&word, data + position, sizeof word);
      if (const unsigned passed = ProbeMaskedKeys(word, filter, masks[lane]); passed != 0)
        limit = hit(context, position, passed);
    }
  }
  if (q < limit) ScanMaskedKeys(path, data, q, limit, end, filter, hit, context);
}

}  // namespace kestrelon::engine
