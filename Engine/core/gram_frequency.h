// How common byte sequences are in ordinary executables, from two tables made once by
// tools/make_gram_frequency.py and built into the library.
//
// Four-byte grams are hashed into 2^20 buckets by GramIndex, the same hash whose top bits index
// the matcher's sampled gram bitmap, so in a bitmap of full size a bucket's count is also how
// often an anchor's bit is hit by everyday files. Pairs of adjacent bytes are counted exactly:
// they weigh the scattered fixed bytes of short, wildcard-dense records, byte by byte, each given
// the one before it where that one is fixed too.
#ifndef KESTRELON_ENGINE_GRAM_FREQUENCY_H
#define KESTRELON_ENGINE_GRAM_FREQUENCY_H

#include <cstdint>

namespace kestrelon::engine {

inline constexpr unsigned GramIndexBits = 20;
inline constexpr uint32_t GramMultiplier = 0x9E3779B1u;

// The bucket of a gram read as a little-endian 32-bit word.
inline uint32_t GramIndex(uint32_t gram) { return (gram * GramMultiplier) >> (32 - GramIndexBits); }

// 0 for a bucket never seen, then one step per doubling of its count, up to the largest.
inline constexpr unsigned MaxGramLogFrequency = 15;
unsigned GramLogFrequency(uint32_t gram);

// How rare a byte is at a place of an everyday executable: -log2 of its share, in eighths of a
// bit (0 for a byte that is everywhere, about 255 for one never seen).
unsigned ByteRarity(uint8_t byte);
// The share of places that hold the byte: 2 to the power of minus its rarity.
double ByteShare(uint8_t byte);
// How rare `next` is right after `byte`, in the same unit: -8 log2 p(next | byte).
unsigned FollowerRarity(uint8_t byte, uint8_t next);

}  // namespace kestrelon::engine

#endif
