// How common each four-byte gram is in ordinary executables, from a table made once by
// tools/make_gram_frequency.py and built into the library. Grams are hashed into 2^20 buckets by
// GramIndex, the same hash whose top bits index the matcher's sampled gram bitmap, so in a bitmap
// of full size a bucket's count is also how often an anchor's bit is hit by everyday files.
#ifndef KESTRELON_ENGINE_GRAM_FREQUENCY_H
#define KESTRELON_ENGINE_GRAM_FREQUENCY_H

#include <cstdint>

namespace kestrelon::engine {

inline constexpr unsigned GramIndexBits = 20;
inline constexpr uint32_t GramMultiplier = 0x9E3779B1u;

// The bucket of a gram read as a little-endian 32-bit word.
inline uint32_t GramIndex(uint32_t gram) { return (gram * GramMultiplier) >> (32 - GramIndexBits); }

// 0 for a bucket never seen, then one step per doubling of its count, up to 15.
unsigned GramLogFrequency(uint32_t gram);

}  // namespace kestrelon::engine

#endif
