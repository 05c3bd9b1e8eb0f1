#include "nibble_key_filter.h"

#include <immintrin.h>

#include <algorithm>

#include "gram_frequency.h"

namespace kestrelon::engine {
namespace {

constexpr unsigned Offsets = NibbleKeyFilter::Offsets;
// The most offsets the vector path looks up.
constexpr unsigned MaxProbedOffsets = 4;
using Tables = NibbleKeyFilter::Tables;

[[gnu::target("avx2")]] __m256i NibbleTable(const std::array<uint8_t, 16>& table) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&table)));
}

// The nibble tables of one probed offset, and the offset.
struct ProbedTables {
  __m256i low;
  __m256i high;
  size_t offset;
};

// The buckets of each of the 32 positions from p that pass the nibble tables at every probed
// offset.
template <unsigned Probed>
[[gnu::target("avx2")]] [[gnu::always_inline]] inline __m256i PassedAt(
    const uint8_t* p, const std::array<ProbedTables, Probed>& probed, __m256i passed) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  for (const ProbedTables& tables : probed) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + tables.offset));
    const __m256i lows = _mm256_shuffle_epi8(tables.low, _mm256_and_si256(bytes, nibble));
    const __m256i highs =
        _mm256_shuffle_epi8(tables.high, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble));
    passed = _mm256_and_si256(passed, _mm256_and_si256(lows, highs));
  }
  return passed;
}

// The vector loop over `Probed` offsets, unrolled so that their tables stay in registers; returns
// where it stopped, for the plain path to go on from.
template <unsigned Probed>
[[gnu::target("avx2")]] size_t ScanAvx2Probing(const Tables& tables, const ShiftOrKeyFilter& exact,
                                               const uint8_t* data, size_t q, size_t& limit,
                                               size_t end, MaskedKeyHitHandler hit, void* context) {
  constexpr size_t Lanes = 32;
  constexpr size_t Step = 2 * Lanes;
  std::array<ProbedTables, Probed> probed;
  for (unsigned i = 0; i < Probed; ++i)
    probed[i] = {NibbleTable(tables.lowNibble[tables.probed[i]]),
                 NibbleTable(tables.highNibble[tables.probed[i]]), tables.probed[i]};
  const size_t reach = Step + ShiftOrKeyFilter::Offsets;
  const __m256i buckets = _mm256_set1_epi8(static_cast<char>(tables.buckets));
  for (; q < limit && q + reach <= end; q += Step) {
    const __m256i first = PassedAt<Probed>(data + q, probed, buckets);
    const __m256i second = PassedAt<Probed>(data + q + Lanes, probed, buckets);
    const __m256i either = _mm256_or_si256(first, second);
    if (_mm256_testz_si256(either, either) != 0) continue;
    alignas(32) uint8_t lanes[Step];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), first);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes + Lanes), second);
    const __m256i zero = _mm256_setzero_si256();
    const auto firstEmpty =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(first, zero)));
    const auto secondEmpty =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(second, zero)));
    for (uint64_t positions = ~(firstEmpty | uint64_t{secondEmpty} << Lanes); positions != 0;
         positions &= positions - 1) {
      const auto lane = static_cast<unsigned>(__builtin_ctzll(positions));
      if (q + lane >= limit) break;
      const unsigned passed = exact.BucketsAt(data + q + lane, lanes[lane]);
      if (passed != 0) limit = hit(context, q + lane, exact.MasksOf(passed));
    }
  }
  return q;
}

void ScanAvx2(const Tables& tables, const ShiftOrKeyFilter& exact, const uint8_t* data, size_t q,
              size_t limit, size_t end, MaskedKeyHitHandler hit, void* context) {
  static_assert(MaxProbedOffsets == 4);
  switch (tables.probedCount) {
    case 1: q = ScanAvx2Probing<1>(tables, exact, data, q, limit, end, hit, context); break;
    case 2: q = ScanAvx2Probing<2>(tables, exact, data, q, limit, end, hit, context); break;
    case 3: q = ScanAvx2Probing<3>(tables, exact, data, q, limit, end, hit, context); break;
    case 4: q = ScanAvx2Probing<4>(tables, exact, data, q, limit, end, hit, context); break;
    default: break;
  }
  exact.Scan(data, q, limit, end, hit, context);
}

// One more probed offset costs a position about what this share of a passed position costs (its
// exact check and look-up): worth it only when it turns away more than that share.
constexpr double OffsetWorth = 1.0 / 512;

// Picks the probed offsets one at a time, each the one that lowers the pass chance most while that
// is worth its cost (at least one, so that the vector path has something to look up), and sets
// the pass chance: the sum over the buckets of how often each passes every probed offset, as
// though the bytes of a position were independent.
void ChooseProbedOffsets(Tables& t) {
  std::array<std::array<double, Offsets>, KeyBucketCount> chance{};
  for (unsigned b = 0; b < KeyBucketCount; ++b)
    for (unsigned i = 0; i < Offsets; ++i) {
      chance[b][i] = 1;
      if ((t.maskBytes[i] >> b & 1) == 0) continue;
      chance[b][i] = 0;
      for (unsigned byte = 0; byte < 256; ++byte)
        if (((t.lowNibble[i][byte & 15] & t.highNibble[i][byte >> 4]) >> b & 1) != 0)
          chance[b][i] += ByteShare(static_cast<uint8_t>(byte));
    }
  std::array<double, KeyBucketCount> passing{};  // each bucket's, at the offsets so far
  for (unsigned b = 0; b < KeyBucketCount; ++b) passing[b] = (t.buckets >> b & 1);
  const auto total = [&](int offset) {
    double sum = 0;
    for (unsigned b = 0; b < KeyBucketCount; ++b)
      sum += passing[b] * (offset < 0 ? 1 : chance[b][static_cast<unsigned>(offset)]);
    return sum;
  };
  t.passChance = total(-1);
  while (t.probedCount < MaxProbedOffsets) {
    int best = -1;
    double bestChance = t.passChance;
    for (unsigned i = 0; i < Offsets; ++i) {
      if (t.maskBytes[i] == 0 || std::find(t.probed.begin(), t.probed.begin() + t.probedCount, i) !=
                                     t.probed.begin() + t.probedCount)
        continue;
      if (const double c = total(static_cast<int>(i)); c < bestChance) {
        bestChance = c;
        best = static_cast<int>(i);
      }
    }
    if (best < 0 || (t.probedCount != 0 && t.passChance - bestChance < OffsetWorth)) break;
    t.probed[t.probedCount++] = static_cast<uint8_t>(best);
    for (unsigned b = 0; b < KeyBucketCount; ++b)
      passing[b] *= chance[b][static_cast<unsigned>(best)];
    t.passChance = bestChance;
  }
  std::sort(t.probed.begin(), t.probed.begin() + t.probedCount);
}

}  // namespace

NibbleKeyFilter::NibbleKeyFilter(const std::array<uint64_t, MaxKeyMasks>& masks,
                                 const std::vector<KeyBucket>& buckets)
    : tables_(1), exact_(masks, buckets) {
  Tables& t = tables_.front();
  for (unsigned b = 0; b < buckets.size() && b < KeyBucketCount; ++b) {
    t.buckets |= 1u << b;
    for (unsigned i = 0; i < Offsets; ++i)
      if (WindowByte(masks[buckets[b].maskIndex], i) != 0)
        t.maskBytes[i] |= static_cast<uint8_t>(1u << b);
  }
  for (unsigned i = 0; i < Offsets; ++i) {
    // A bucket allows every nibble at an offset its mask leaves out, and none yet elsewhere.
    const auto allowed = static_cast<uint8_t>(t.buckets & ~t.maskBytes[i]);
    t.lowNibble[i].fill(allowed);
    t.highNibble[i].fill(allowed);
  }
  for (unsigned b = 0; b < buckets.size() && b < KeyBucketCount; ++b) {
    const auto bit = static_cast<uint8_t>(1u << b);
    for (const uint64_t key : buckets[b].keys)
      for (unsigned i = 0; i < Offsets; ++i) {
        if ((t.maskBytes[i] & bit) == 0) continue;
        const uint8_t byte = WindowByte(key, i);
        t.lowNibble[i][byte & 15] |= bit;
        t.highNibble[i][byte >> 4] |= bit;
      }
  }
  ChooseProbedOffsets(t);
}

double NibbleKeyFilter::PassChance() const {
  return tables_.empty() ? 0 : tables_.front().passChance;
}

void NibbleKeyFilter::Scan(GramScanPath path, const uint8_t* data, size_t begin, size_t limit,
                           size_t end, MaskedKeyHitHandler hit, void* context) const {
  if (tables_.empty()) return;
  const Tables& t = tables_.front();
  switch (path) {
    // Byte shuffles over 512 bits need more than the base AVX-512 set; every processor with
    // that set has AVX2, whose path serves it.
    case GramScanPath::Avx512:
    case GramScanPath::Avx2: ScanAvx2(t, exact_, data, begin, limit, end, hit, context); return;
    case GramScanPath::Scalar: exact_.Scan(data, begin, limit, end, hit, context); return;
  }
}

}  // namespace kestrelon::engine
