#include "masked_key_scan.h"

#include <immintrin.h>

namespace kestrelon::engine {
namespace {

void ScanScalar(const uint8_t* data, size_t q, size_t limit, size_t end,
                const MaskedKeyFilter& filter, MaskedKeyHitHandler hit, void* context) {
  for (; q < limit && q + sizeof(uint64_t) <= end; ++q) {
    uint64_t word;
    std::memcpy(&word, data + q, sizeof word);
    if (const unsigned masks = ProbeMaskedKeys(word, filter); masks != 0)
      limit = hit(context, q, masks);
  }
  for (; q < limit; ++q)
    if (const unsigned masks = ProbeMaskedKeys(WindowWordAt(data + q, end - q), filter); masks != 0)
      limit = hit(context, q, masks);
}

constexpr unsigned VectorLanes = 8;
constexpr size_t VectorLoadBytes = 16;

// Hands the positions set in `lanes` (byte i of it for mask i, bit l of a byte for position
// q + l) to the handler in order, each with its masks.
size_t DrainLanes(uint64_t lanes, unsigned maskCount, size_t q, size_t limit,
                  MaskedKeyHitHandler hit, void* context) {
  unsigned positions = 0;
  for (unsigned i = 0; i < maskCount; ++i)
    positions |= static_cast<unsigned>((lanes >> (8 * i)) & 0xFFu);
  while (positions != 0) {
    const auto lane = static_cast<unsigned>(__builtin_ctz(positions));
    if (q + lane >= limit) break;
    unsigned masks = 0;
    for (unsigned i = 0; i < maskCount; ++i)
      masks |= static_cast<unsigned>((lanes >> (8 * i + lane)) & 1) << i;
    limit = hit(context, q + lane, masks);
    positions &= positions - 1;
  }
  return limit;
}

// The shuffle that puts, in 32-bit lane l, the bytes `first` to `first` + 3 of the window at
// q + l that the mask keeps (the others 0), from sixteen bytes at q in each 128-bit half.
[[gnu::target("avx2")]] __m256i WindowHalfShuffle(uint64_t mask, unsigned first) {
  alignas(32) uint8_t control[32];
  for (unsigned lane = 0; lane < VectorLanes; ++lane)
    for (unsigned b = 0; b < 4; ++b)
      control[4 * lane + b] = ((mask >> (8 * (first + b))) & 0xFF) != 0
                                  ? static_cast<uint8_t>(lane + first + b)
                                  : uint8_t{0x80};
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(control));
}

[[gnu::target("avx2")]] void ScanAvx2(const uint8_t* data, size_t q, size_t limit, size_t end,
                                      const MaskedKeyFilter& filter, MaskedKeyHitHandler hit,
                                      void* context) {
  const unsigned count = filter.maskCount;
  __m256i lowHalf[MaxKeyMasks];
  __m256i highHalf[MaxKeyMasks];
  bool hasHighHalf[MaxKeyMasks];
  for (unsigned i = 0; i < count; ++i) {
    lowHalf[i] = WindowHalfShuffle(filter.masks[i], 0);
    highHalf[i] = WindowHalfShuffle(filter.masks[i], 4);
    hasHighHalf[i] = (filter.masks[i] >> 32) != 0;
  }
  const __m256i lowMultiplier = _mm256_set1_epi32(static_cast<int>(MaskedKeyHash(1)));
  const __m256i highMultiplier =
      _mm256_set1_epi32(static_cast<int>(MaskedKeyHash(uint64_t{1} << 32)));
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(filter.bitmap.Shift()));
  const __m256i low5 = _mm256_set1_epi32(31);
  const auto* words = reinterpret_cast<const int*>(filter.bitmap.Words());
  for (; q < limit && q + VectorLoadBytes <= end; q += VectorLanes) {
    const __m256i bytes =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + q)));
    uint64_t lanes = 0;
    for (unsigned i = 0; i < count; ++i) {
      __m256i hash = _mm256_mullo_epi32(_mm256_shuffle_epi8(bytes, lowHalf[i]), lowMultiplier);
      if (hasHighHalf[i])
        hash = _mm256_add_epi32(
            hash, _mm256_mullo_epi32(_mm256_shuffle_epi8(bytes, highHalf[i]), highMultiplier));
      const __m256i index = _mm256_srl_epi32(hash, shift);
      const __m256i word = _mm256_i32gather_epi32(words, _mm256_srli_epi32(index, 5), 4);
      const __m256i bit =
          _mm256_slli_epi32(_mm256_srlv_epi32(word, _mm256_and_si256(index, low5)), 31);
      lanes |= static_cast<uint64_t>(_mm256_movemask_ps(_mm256_castsi256_ps(bit))) << (8 * i);
    }
    if (lanes != 0) limit = DrainLanes(lanes, count, q, limit, hit, context);
  }
  ScanScalar(data, q, limit, end, filter, hit, context);
}

}  // namespace

void ScanMaskedKeys(GramScanPath path, const uint8_t* data, size_t begin, size_t limit, size_t end,
                    const MaskedKeyFilter& filter, MaskedKeyHitHandler hit, void* context) {
  switch (path) {
    // Byte shuffles over 512 bits need more than the base AVX-512 set; every processor with
    // that set has AVX2, whose path serves it.
    case GramScanPath::Avx512:
    case GramScanPath::Avx2: ScanAvx2(data, begin, limit, end, filter, hit, context); return;
    case GramScanPath::Scalar: ScanScalar(data, begin, limit, end, filter, hit, context); return;
  }
}

}  // namespace kestrelon::engine
