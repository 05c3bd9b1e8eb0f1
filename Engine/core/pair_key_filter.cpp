#include "pair_key_filter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "gram_frequency.h"

namespace kestrelon::engine {
namespace {

// The bytes a key compares with the data.
constexpr unsigned Width = 16;
// Positions looked at in one step, as the bits of a word.
constexpr size_t Block = 64;
// A step reads the pairs at its Block positions and, from each, sixteen bytes starting at most
// Width - 2 bytes before it.
constexpr size_t StepReach = Block + Width;
// A key's position lies at most this far past the start of the bytes it compares.
constexpr size_t KeyReach = KeyWindow::MaxLead;
static_assert(KeyReach + Width - 2 < Block,
              "a step's hits fall within its block or the one before");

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

uint64_t WordAt(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

bool Fixed(const KeyWindow& key, unsigned offset) { return (key.fixed >> offset & 1) != 0; }

// Bit k set when some key gives the pair at p + k, for k below `count` (at most Block). Each
// position's byte is looked up on its own: eight loads cost less than a gather of eight words,
// and a byte to a pair needs no shift by the pair to find its bit.
[[gnu::always_inline]] inline uint64_t GivenPairs(const uint8_t* givenBytes, const uint8_t* p,
                                                  size_t count) {
  uint64_t bits = 0;
  for (unsigned k = 0; k < count; ++k) bits |= uint64_t{givenBytes[PairAt(p + k)]} << k;
  return bits;
}

// GivenPairs for a whole step, unrolled so that each bit's place is a constant.
[[gnu::always_inline]] inline uint64_t GivenPairsOfStep(const uint8_t* givenBytes,
                                                        const uint8_t* p) {
  uint64_t bits = 0;
#pragma GCC unroll 64
  for (unsigned k = 0; k < Block; ++k) bits |= uint64_t{givenBytes[PairAt(p + k)]} << k;
  return bits;
}

// The share of places of an everyday executable that hold `first`, followed by any byte: what a
// key that gives all its pairs costs.
class FollowedShares {
 public:
  double Of(uint8_t first) {
    if (!known_[first]) {
      double share = 0;
      for (unsigned next = 0; next < 256; ++next)
        share += PairShare(first, static_cast<uint8_t>(next));
      shares_[first] = share;
      known_[first] = true;
    }
    return shares_[first];
  }

 private:
  std::array<double, 256> shares_{};
  std::array<bool, 256> known_{};
};

// What one key gives: its pair (or its first byte, followed by any), and what it compares.
struct KeyChoice {
  uint16_t pair = 0;
  bool anyFollower = false;
  double share = 0;
  PairKeyFilter::Comparison comparison;
};

// The sixteen bytes that hold the pair at `pairAt` and the key's position, fixing the most.
unsigned ComparedFrom(const KeyWindow& key, unsigned pairAt) {
  const unsigned first = pairAt + 1 >= Width ? pairAt + 1 - (Width - 1) : 0;
  const unsigned last = std::min(pairAt, key.lead);
  unsigned best = first;
  for (unsigned from = first; from <= last; ++from)
    if (std::popcount(key.fixed >> from & 0xFFFFu) > std::popcount(key.fixed >> best & 0xFFFFu))
      best = from;
  return best;
}

KeyChoice Choose(const KeyWindow& key, FollowedShares& followed) {
  const auto byte = [&](unsigned i) { return key.bytes[i]; };
  // The pair and the key's position within one comparison: the pair starts at most Width - 2
  // bytes past the key.
  const unsigned reach = std::min(key.lead + Width - 2, KeyWindow::Span - 2);
  KeyChoice choice;
  int best = -1;
  double bestShare = 2;
  for (unsigned i = 0; i <= reach; ++i) {
    if (!Fixed(key, i) || !Fixed(key, i + 1)) continue;
    if (const double share = PairShare(byte(i), byte(i + 1)); share < bestShare) {
      bestShare = share;
      best = static_cast<int>(i);
    }
  }
  unsigned pairAt = 0;
  if (best >= 0) {
    pairAt = static_cast<unsigned>(best);
    choice.pair = PairOf(byte(pairAt), byte(pairAt + 1));
    choice.share = bestShare;
  } else {
    // No two adjacent fixed bytes: the rarest fixed byte (the key's first is one), followed by
    // any byte.
    pairAt = key.lead;
    for (unsigned i = 0; i <= reach; ++i)
      if (Fixed(key, i) && ByteShare(byte(i)) < ByteShare(byte(pairAt))) pairAt = i;
    choice.pair = PairOf(byte(pairAt), 0);
    choice.anyFollower = true;
    choice.share = followed.Of(byte(pairAt));
  }
  const unsigned from = ComparedFrom(key, pairAt);
  PairKeyFilter::Comparison& c = choice.comparison;
  for (unsigned i = 0; i < Width; ++i) {
    if (!Fixed(key, from + i)) continue;
    c.bytes[i / 8] |= uint64_t{byte(from + i)} << (8 * (i % 8));
    c.fixed[i / 8] |= uint64_t{0xFF} << (8 * (i % 8));
  }
  c.pairAt = static_cast<uint8_t>(pairAt - from);
  c.keyAt = static_cast<uint8_t>(key.lead - from);
  c.maskBit = static_cast<uint8_t>(1u << key.maskIndex);
  return choice;
}

}  // namespace

[[gnu::always_inline]] inline uint32_t PairKeyFilter::Rank(const Tables& t, uint16_t pair) {
  const uint64_t below = (uint64_t{1} << (pair % 64)) - 1;
  return t.givenBefore[pair / 64] +
         static_cast<uint32_t>(std::popcount(t.given[pair / 64] & below));
}

PairKeyFilter::PairKeyFilter(const std::vector<KeyWindow>& keys, double chanceLimit) {
  FollowedShares followed;
  std::vector<KeyChoice> choices;
  choices.reserve(keys.size());
  double chance = 0;
  for (const KeyWindow& key : keys) {
    choices.push_back(Choose(key, followed));
    chance += choices.back().share;
    if (chance > chanceLimit) return;
  }
  Tables& t = tables_.emplace_back();
  const auto forEachPair = [](const KeyChoice& choice, auto&& visit) {
    if (!choice.anyFollower) return visit(choice.pair);
    for (unsigned next = 0; next < 256; ++next)
      visit(PairOf(static_cast<uint8_t>(choice.pair), static_cast<uint8_t>(next)));
  };
  for (const KeyChoice& choice : choices)
    forEachPair(choice, [&](uint16_t pair) {
      t.given[pair / 64] |= uint64_t{1} << (pair % 64);
      t.givenBytes[pair] = 1;
    });
  unsigned givenPairs = 0;
  for (size_t word = 0; word < t.given.size(); ++word) {
    t.givenBefore[word] = static_cast<uint16_t>(givenPairs);
    givenPairs += static_cast<unsigned>(std::popcount(t.given[word]));
  }
  // The keys of each pair, in the order of their pairs' ranks.
  t.firstOfPair.assign(givenPairs + 1, 0);
  for (const KeyChoice& choice : choices)
    forEachPair(choice, [&](uint16_t pair) { ++t.firstOfPair[Rank(t, pair) + 1]; });
  for (size_t rank = 0; rank < givenPairs; ++rank) t.firstOfPair[rank + 1] += t.firstOfPair[rank];
  std::vector<uint32_t> next(t.firstOfPair.begin(), t.firstOfPair.end() - 1);
  t.byPair.resize(t.firstOfPair.back());
  t.comparisons.reserve(choices.size());
  for (const KeyChoice& choice : choices) {
    const auto index = static_cast<uint32_t>(t.comparisons.size());
    t.comparisons.push_back(choice.comparison);
    forEachPair(choice, [&](uint16_t pair) { t.byPair[next[Rank(t, pair)]++] = index; });
  }
}

size_t PairKeyFilter::MemoryBytes() const {
  size_t bytes = tables_.capacity() * sizeof(Tables);
  for (const Tables& t : tables_)
    bytes += t.firstOfPair.capacity() * sizeof(uint32_t) + t.byPair.capacity() * sizeof(uint32_t) +
             t.comparisons.capacity() * sizeof(Comparison);
  return bytes;
}

[[gnu::always_inline]] inline void PairKeyFilter::ScanSteps(const Tables& t, const uint8_t* data,
                                                            size_t begin, size_t limit, size_t end,
                                                            MaskedKeyHitHandler hit,
                                                            void* context) {
  // The hits of the step before and of this one, bit b for the position base + b of the step
  // (whose first block lies before `begin` for the first step: no hit is set there), with their
  // masks. A step's pairs give hits from Width - 2 + KeyReach positions before its own on, so the
  // step before's are settled once its pairs are looked at.
  std::array<uint64_t, 2> hits{};
  std::array<uint8_t, 2 * Block> masks{};
  const auto report = [&](uint64_t settled, size_t base) {
    for (; settled != 0; settled &= settled - 1) {
      const auto b = static_cast<unsigned>(std::countr_zero(settled));
      if (base + b >= limit) return;
      limit = hit(context, base + b, masks[b]);
    }
  };
  size_t at = begin;
  for (; at + 1 < end && at + KeyReach < limit + Block; at += Block) {
    const size_t base = at + KeyReach - Block;  // wraps below 0 along with what it is taken from
    const uint8_t* p = data + at;
    // The last steps read no further than `end`, and the pairs that lie within it.
    const bool whole = at + StepReach <= end;
    uint64_t given = whole ? GivenPairsOfStep(t.givenBytes.data(), p)
                           : GivenPairs(t.givenBytes.data(), p, std::min(Block, end - 1 - at));
    for (; given != 0; given &= given - 1) {
      const auto k = static_cast<unsigned>(std::countr_zero(given));
      const uint32_t rank = Rank(t, PairAt(p + k));
      for (uint32_t n = t.firstOfPair[rank]; n != t.firstOfPair[rank + 1]; ++n) {
        const Comparison& c = t.comparisons[t.byPair[n]];
        // A record that stands there would start before `begin`.
        if (at + k < begin + c.pairAt) continue;
        const size_t from = at + k - c.pairAt;
        const uint8_t* bytes = data + from;
        const uint64_t low = whole ? WordAt(bytes) : WindowWordAt(bytes, end - from);
        const uint64_t high = whole            ? WordAt(bytes + 8)
                              : end - from > 8 ? WindowWordAt(bytes + 8, end - from - 8)
                                               : 0;
        if (((low & c.fixed[0]) ^ c.bytes[0]) != 0 || ((high & c.fixed[1]) ^ c.bytes[1]) != 0)
          continue;
        const size_t b = from + c.keyAt - base;
        hits[b / Block] |= uint64_t{1} << (b % Block);
        masks[b] |= c.maskBit;
      }
    }
    if ((hits[0] | hits[1]) == 0) continue;
    report(hits[0], base);
    hits = {hits[1], 0};
    std::memcpy(masks.data(), masks.data() + Block, Block);
    std::memset(masks.data() + Block, 0, Block);
  }
  // No pair is left past the last step looked at: its hits are settled too.
  report(hits[0], at + KeyReach - Block);
}

void PairKeyFilter::Scan(GramScanPath path, const uint8_t* data, size_t begin, size_t limit,
                         size_t end, MaskedKeyHitHandler hit, void* context) const {
  if (tables_.empty()) return;
  if (path == GramScanPath::Scalar)
    ScanSteps(tables_.front(), data, begin, limit, end, hit, context);
  else
    ScanStepsWithPopcount(tables_.front(), data, begin, limit, end, hit, context);
}

// Every processor with the vector paths counts bits in one instruction, which ranks a pair.
[[gnu::target("popcnt")]] void PairKeyFilter::ScanStepsWithPopcount(
    const Tables& t, const uint8_t* data, size_t begin, size_t limit, size_t end,
    MaskedKeyHitHandler hit, void* context) {
  ScanSteps(t, data, begin, limit, end, hit, context);
}

}  // namespace kestrelon::engine
