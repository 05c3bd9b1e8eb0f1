// The sampled gram scan: the four-byte gram at every fourth position of a range is hashed and
// tested in the gram bitmap, a handful of grams per step with vector instructions where the
// processor has them. Every eight-byte anchor occurrence holds exactly one sampled gram, so a
// bitmap holding its grams at offsets 0 to 3 is enough to see it.
#ifndef KESTRELON_ENGINE_GRAM_SCAN_H
#define KESTRELON_ENGINE_GRAM_SCAN_H

#include <cstddef>
#include <cstdint>

#include "gram_frequency.h"
#include "hashed_bit_set.h"

namespace kestrelon::engine {

inline constexpr size_t GramStride = 4;

// The instructions the scan runs on; each trie starts on the best for the processor.
enum class GramScanPath : uint8_t { Scalar, Avx2, Avx512 };
inline constexpr GramScanPath AllGramScanPaths[] = {GramScanPath::Scalar, GramScanPath::Avx2,
                                                    GramScanPath::Avx512};

bool CpuSupports(GramScanPath path);
// The fastest path of those the processor has.
GramScanPath BestGramScanPath();
const char* GramScanPathName(GramScanPath path);

// A gram's hash in the gram bitmap: at its full size of GramIndexBits a gram's bit is its
// GramIndex, the bucket whose frequency chose the anchor.
inline uint32_t GramHash(uint32_t gram) { return gram * GramMultiplier; }

// Called for each sampled position whose gram is in the bitmap; returns the limit the scan goes
// on to (the one it was given, or a lower one once nothing further can change the result).
using GramHitHandler = size_t (*)(void* context, size_t position);

// Visits the positions begin, begin + 4, ... below `limit` whose gram is in the bitmap, in
// order. Bytes up to `end` may be read; limit + 3 <= end.
void ScanSampledGrams(GramScanPath path, const uint8_t* data, size_t begin, size_t limit,
                      size_t end, const HashedBitSet& bitmap, GramHitHandler hit, void* context);

}  // namespace kestrelon::engine

#endif
