#include "pair_key_filter.h"

#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "gram_frequency.h"

namespace kestrelon::engine {
namespace {

constexpr unsigned Span = KeyWindow::Span;
// Positions looked at in one step, as the bits of a word.
constexpr size_t Block = 64;
// The pairs a step looks at: every one that makes a position of the step a candidate, a pair at
// offset j of a window ending within it (j + 1 < Span).
constexpr size_t PairsPerBlock = Block + Span - 2;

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

bool Fixed(const KeyWindow& key, unsigned offset) { return (key.fixed >> offset & 1) != 0; }

// Bit k set when some key gives the pair at p + k, for k below `count` (at most 64).
uint64_t GivenPairs(const uint64_t* given, const uint8_t* p, unsigned count) {
  uint64_t bits = 0;
  for (unsigned k = 0; k < count; ++k) {
    const uint16_t pair = PairAt(p + k);
    bits |= (given[pair / 64] >> (pair % 64) & 1) << k;
  }
  return bits;
}

// GivenPairs for 64 pairs, eight at a time: each 32-bit lane takes a pair from one sixteen-byte
// load by a byte shuffle, and a gather fetches the bitmap's 32-bit word that holds its bit.
[[gnu::target("avx2")]] uint64_t GivenPairsAvx2(const uint64_t* given, const uint8_t* p) {
  alignas(32) uint8_t control[32];
  for (unsigned lane = 0; lane < 8; ++lane)
    for (unsigned b = 0; b < 4; ++b)
      control[4 * lane + b] = b < 2 ? static_cast<uint8_t>(lane + b) : uint8_t{0x80};
  const __m256i pairOf = _mm256_load_si256(reinterpret_cast<const __m256i*>(control));
  const __m256i low5 = _mm256_set1_epi32(31);
  const auto* words = reinterpret_cast<const int*>(given);  // bit i of the bitmap: i % 32 of i / 32
  uint64_t bits = 0;
  for (unsigned k = 0; k < 64; k += 8) {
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

}  // namespace

PairKeyFilter::PairKeyFilter(const std::vector<KeyWindow>& keys) : tables_(1) {
  Tables& t = tables_.front();
  for (const KeyWindow& key : keys) {
    const auto give = [&](uint16_t pair, unsigned offset) {
      t.given[pair / 64] |= uint64_t{1} << (pair % 64);
      t.offsets[pair] |= static_cast<uint16_t>(1u << (Span - 1 - offset));
      t.masks[pair] |= static_cast<uint8_t>(1u << key.maskIndex);
    };
    const auto byte = [&](unsigned i) { return key.bytes[i]; };
    int best = -1;
    double bestShare = 2;
    for (unsigned i = 0; i + 1 < Span; ++i) {
      if (!Fixed(key, i) || !Fixed(key, i + 1)) continue;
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
    for (unsigned i = 0; i + 1 < Span; ++i)
      if (Fixed(key, i) && ByteShare(byte(i)) < ByteShare(byte(rarest))) rarest = i;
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
  // Byte shuffles and gathers over 512 bits need more than the base AVX-512 set; every processor
  // with that set has AVX2, whose path serves it.
  const bool vector = path != GramScanPath::Scalar;
  size_t q = begin;
  // A step reads the pairs at q to q + PairsPerBlock - 1, the last one's second byte included.
  for (; q < limit && q + PairsPerBlock + 1 <= end; q += Block) {
    const uint8_t* p = data + q;
    const uint64_t given =
        vector ? GivenPairsAvx2(t.given.data(), p) : GivenPairs(t.given.data(), p, Block);
    // Pairs past the step's positions, bit k for pair Block + k.
    const uint64_t givenPast = GivenPairs(t.given.data(), p + Block, PairsPerBlock - Block);
    if ((given | givenPast) == 0) continue;
    // The pair at k, given at offset j, makes position k - j a candidate: the offsets' bits,
    // bit Span - 1 - j for offset j, moved up by k - (Span - 1).
    // Each candidate is probed under the masks of the keys that gave its pairs.
    uint64_t candidates = 0;
    std::array<uint8_t, Block> masks{};
    const auto mark = [&](unsigned k) {
      const uint16_t pair = PairAt(p + k);
      const uint64_t offsets = t.offsets[pair];
      const uint64_t marked =
          k >= Span - 1 ? offsets << (k - (Span - 1)) : offsets >> (Span - 1 - k);
      candidates |= marked;
      for (uint64_t m = marked; m != 0; m &= m - 1) masks[std::countr_zero(m)] |= t.masks[pair];
    };
    for (uint64_t g = given; g != 0; g &= g - 1) mark(static_cast<unsigned>(std::countr_zero(g)));
    for (uint64_t g = givenPast; g != 0; g &= g - 1)
      mark(static_cast<unsigned>(Block + std::countr_zero(g)));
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
