/*
 * Tests sampled four-byte grams, one every GramStride bytes from begin, against a hashed bitmap,
 * and calls the handler for each set bit in position order. The handler's return value becomes the
 * new limit, so a hit can cut the scan short. The scalar path takes one gram at a time; AVX2 takes
 * eight grams per 32-byte load and AVX-512 sixteen per 64-byte load. The vector paths stop where a
 * whole load would pass end and leave the rest to the scalar path. BestGramScanPath picks a path
 * and ScanSampledGrams dispatches to it.
 */
#include "gram_scan.h"

#include <immintrin.h>

#include <cstring>

namespace kestrelon::engine {
namespace {

void ScanScalar(const uint8_t* data, size_t q, size_t limit, const HashedBitSet& bitmap,
                GramHitHandler hit, void* context) {
  const uint32_t* words = bitmap.Words();
  const unsigned shift = bitmap.Shift();
  for (; q < limit; q += GramStride) {
    uint32_t gram;
    std::memcpy(&gram, data + q, sizeof gram);
    // After the bitmap's shift, the hash indexes one bit: word index >> 5, bit index & 31.
    const uint32_t index = GramHash(gram) >> shift;
    if (((words[index >> 5] >> (index & 31)) & 1u) != 0) limit = hit(context, q);
  }
}

// Hands the lanes set in `lanes` (lane i is position q + 4i) to the handler in order.
[[gnu::always_inline]] inline size_t DrainLanes(uint32_t lanes, size_t q, size_t limit,
                                                GramHitHandler hit, void* context) {
  while (lanes != 0) {
    // ctz picks the lowest set lane, so hits go out in position order; for example, lane 3 is
    // position q + 12.
    const size_t position = q + GramStride * static_cast<unsigned>(__builtin_ctz(lanes));
    // The handler may have lowered limit; later lanes lie further on, so the rest of the chunk is
    // dropped.
    if (position >= limit) break;
    limit = hit(context, position);
    lanes &= lanes - 1;
  }
  return limit;
}

[[gnu::target("avx2")]] void ScanAvx2(const uint8_t* data, size_t q, size_t limit, size_t end,
                                      const HashedBitSet& bitmap, GramHitHandler hit,
                                      void* context) {
  constexpr size_t ChunkBytes = 32;
  const __m256i multiplier = _mm256_set1_epi32(static_cast<int>(GramMultiplier));
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(bitmap.Shift()));
  const __m256i low5 = _mm256_set1_epi32(31);
  const auto* words = reinterpret_cast<const int*>(bitmap.Words());
  // A chunk is taken only when all 32 bytes lie before end; its last gram starts at q + 28.
  for (; q < limit && q + ChunkBytes <= end; q += ChunkBytes) {
    const __m256i grams = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + q));
    const __m256i index = _mm256_srl_epi32(_mm256_mullo_epi32(grams, multiplier), shift);
    // Fetches, for each lane, the 32-bit bitmap word that holds its bit; the scale of 4 turns word
    // indices into byte offsets.
    const __m256i word = _mm256_i32gather_epi32(words, _mm256_srli_epi32(index, 5), 4);
    // Moves the lane's bit down to bit 0 and then up to bit 31, the sign bit that movemask_ps
    // collects.
    const __m256i bit =
        _mm256_slli_epi32(_mm256_srlv_epi32(word, _mm256_and_si256(index, low5)), 31);
    const auto lanes = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(bit)));
    if (lanes != 0) limit = DrainLanes(lanes, q, limit, hit, context);
  }
  // Continues from where the chunks stopped, with whatever limit the handler left.
  ScanScalar(data, q, limit, bitmap, hit, context);
}

// GCC 12's AVX-512 headers start the unmasked intrinsics from a self-initialised "undefined"
// vector, which its own flow analysis then reports as uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
[[gnu::target("avx512f")]] void ScanAvx512(const uint8_t* data, size_t q, size_t limit, size_t end,
                                           const HashedBitSet& bitmap, GramHitHandler hit,
                                           void* context) {
  constexpr size_t ChunkBytes = 64;
  const __m512i multiplier = _mm512_set1_epi32(static_cast<int>(GramMultiplier));
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(bitmap.Shift()));
  const __m512i low5 = _mm512_set1_epi32(31);
  const __m512i one = _mm512_set1_epi32(1);
  const uint32_t* words = bitmap.Words();
  for (; q < limit && q + ChunkBytes <= end; q += ChunkBytes) {
    const __m512i grams = _mm512_loadu_si512(data + q);
    const __m512i index = _mm512_srl_epi32(_mm512_mullo_epi32(grams, multiplier), shift);
    const __m512i word = _mm512_i32gather_epi32(_mm512_srli_epi32(index, 5), words, 4);
    const __m512i bit = _mm512_srlv_epi32(word, _mm512_and_si512(index, low5));
    // Sets one mask bit for each lane whose shifted word has bit 0 set.
    const uint32_t lanes = _mm512_test_epi32_mask(bit, one);
    if (lanes != 0) limit = DrainLanes(lanes, q, limit, hit, context);
  }
  ScanScalar(data, q, limit, bitmap, hit, context);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace

bool CpuSupports(GramScanPath path) {
  switch (path) {
    case GramScanPath::Scalar: return true;
    case GramScanPath::Avx2: return __builtin_cpu_supports("avx2");
    // The masked-key scan runs its AVX2 path here (masked_key_scan.cpp).
    case GramScanPath::Avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2");
  }
  return false;
}

GramScanPath BestGramScanPath() {
  if (CpuSupports(GramScanPath::Avx512)) return GramScanPath::Avx512;
  // The first two Zen generations gather in microcode, slower than eight plain loads: there the
  // plain path scans about a tenth faster (bench/engine).
  if (CpuSupports(GramScanPath::Avx2) && !__builtin_cpu_is("amdfam17h")) return GramScanPath::Avx2;
  return GramScanPath::Scalar;
}

const char* GramScanPathName(GramScanPath path) {
  switch (path) {
    case GramScanPath::Scalar: return "scalar";
    case GramScanPath::Avx2: return "avx2";
    case GramScanPath::Avx512: return "avx512";
  }
  // Reached only for a value outside the enumeration.
  return "?";
}

// Grams start in [begin, limit); end bounds what the vector paths may load, and the scalar path is
// given only limit.
void ScanSampledGrams(GramScanPath path, const uint8_t* data, size_t begin, size_t limit,
                      size_t end, const HashedBitSet& bitmap, GramHitHandler hit, void* context) {
  switch (path) {
    case GramScanPath::Avx512: ScanAvx512(data, begin, limit, end, bitmap, hit, context); return;
    case GramScanPath::Avx2: ScanAvx2(data, begin, limit, end, bitmap, hit, context); return;
    case GramScanPath::Scalar: ScanScalar(data, begin, limit, bitmap, hit, context); return;
  }
}

}  // namespace kestrelon::engine
