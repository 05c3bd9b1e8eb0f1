#include "pair_key_filter.h"

#include <immintrin.h>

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

// Bit k set when some key gives the pair at p + k, for the Block pairs from p.
uint64_t GivenPairs(const uint64_t* given, const uint8_t* p) {
  uint64_t bits = 0;
  for (unsigned k = 0; k < Block; ++k) {
    const uint16_t pair = PairAt(p + k);
    bits |= (given[pair / 64] >> (pair % 64) & 1) << k;
  }
  return bits;
}

// GivenPairs eight at a time: each 32-bit lane takes a pair from one sixteen-byte load by a byte
// shuffle, and a gather fetches the bitmap's 32-bit word that holds its bit.
[[gnu::target("avx2")]] uint64_t GivenPairsAvx2(const uint64_t* given, const uint8_t* p) {
  alignas(32) uint8_t control[32];
  for (unsigned lane = 0; lane < 8; ++lane)
    for (unsigned b = 0; b < 4; ++b)
      control[4 * lane + b] = b < 2 ? static_cast<uint8_t>(lane + b) : uint8_t{0x80};
  const __m256i pairOf = _mm256_load_si256(reinterpret_cast<const __m256i*>(control));
  const __m256i low5 = _mm256_set1_epi32(31);
  const auto* words = reinterpret_cast<const int*>(given);  // bit i of the bitmap: i % 32 of i / 32
  uint64_t bits = 0;
  for (unsigned k = 0; k < Block; k += 8) {
    const __m256i bytes =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)));
    const __m256i pairs = _mm256_shuffle_epi8(bytes, pairOf);
    const __m256i word = _mm256_i32gather_epi32(words, _mm256_srli_epi32(pairs, 5), 4);
    // The pair's bit moved up to the lane's sign.
    const __m256i bit =
        _mm256_sllv_epi32(word, _mm256_sub_epi32(low5, _mm256_and_si256(pairs, low5)));
    bits |= uint64_t{static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(bit)))} << k;
  }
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

uint32_t PairKeyFilter::Rank(const Tables& t, uint16_t pair) {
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
    forEachPair(choice, [&](uint16_t pair) { t.given[pair / 64] |= uint64_t{1} << (pair % 64); });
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

void PairKeyFilter::Scan(GramScanPath path, const uint8_t* data, size_t begin, size_t limit,
                         size_t end, const MaskedKeyFilter& filter, MaskedKeyHitHandler hit,
                         void* context) const {
  if (tables_.empty()) return;
  const Tables& t = tables_.front();
  // Byte shuffles and gathers over 512 bits need more than the base AVX-512 set; every processor
  // with that set has AVX2, whose path serves it.
  const bool vector = path != GramScanPath::Scalar;
  // The hits of the step before and of this one, bit b for the position base + b of the step
  // (whose first block lies before `begin` for the first step: no hit is set there), with their
  // masks. A step's pairs give hits from Width - 2 + KeyReach positions before its own on, so the
  // step before's are settled once its pairs are looked at.
  std::array<uint64_t, 2> hits{};
  std::array<uint8_t, 2 * Block> masks{};
  size_t at = begin;
  for (; at + StepReach <= end && at + KeyReach < limit + Block; at += Block) {
    const size_t base = at + KeyReach - Block;  // wraps below 0 along with what it is taken from
    const uint8_t* p = data + at;
    uint64_t given = vector ? GivenPairsAvx2(t.given.data(), p) : GivenPairs(t.given.data(), p);
    for (; given != 0; given &= given - 1) {
      const auto k = static_cast<unsigned>(std::countr_zero(given));
      const uint32_t rank = Rank(t, PairAt(p + k));
      for (uint32_t n = t.firstOfPair[rank]; n != t.firstOfPair[rank + 1]; ++n) {
        const Comparison& c = t.comparisons[t.byPair[n]];
        // A record that stands there would start before `begin`.
        if (at + k < begin + c.pairAt) continue;
        const size_t from = at + k - c.pairAt;
        const uint8_t* bytes = data + from;
        if (((WordAt(bytes) & c.fixed[0]) ^ c.bytes[0]) != 0 ||
            ((WordAt(bytes + 8) & c.fixed[1]) ^ c.bytes[1]) != 0)
          continue;
        const size_t b = from + c.keyAt - base;
        hits[b / Block] |= uint64_t{1} << (b % Block);
        masks[b] |= c.maskBit;
      }
    }
    if ((hits[0] | hits[1]) == 0) continue;
    for (uint64_t h = hits[0]; h != 0; h &= h - 1) {
      const auto b = static_cast<unsigned>(std::countr_zero(h));
      if (base + b >= limit) break;
      limit = hit(context, base + b, masks[b]);
    }
    hits = {hits[1], 0};
    std::memcpy(masks.data(), masks.data() + Block, Block);
    std::memset(masks.data() + Block, 0, Block);
  }
  // The hits of the last step looked at are not settled: the probe looks again from there.
  const size_t settled = at + KeyReach >= begin + Block ? at + KeyReach - Block : begin;
  if (settled < limit) ScanMaskedKeys(path, data, settled, limit, end, filter, hit, context);
}

}  // namespace kestrelon::engine
