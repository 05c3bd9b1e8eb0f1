#include "gram_frequency.h"

#include <algorithm>
#include <array>
#include <cmath>

// A table's bytes, taken into the library's read-only data as they stand in the source tree.
#define KESTRELON_BUILT_IN_TABLE(symbol, file) \
  asm(".pushsection .rodata\n"                 \
      ".balign 64\n"                           \
      ".globl " #symbol                        \
      "\n"                                     \
      ".hidden " #symbol                       \
      "\n"                                     \
      ".type " #symbol ", @object\n" #symbol   \
      ":\n"                                    \
      ".incbin \"" file                        \
      "\"\n"                                   \
      ".size " #symbol ", . - " #symbol        \
      "\n"                                     \
      ".popsection\n")

// Two 4-bit entries a byte, the even index in the low nibble.
KESTRELON_BUILT_IN_TABLE(kestrelon_gram_frequency, KESTRELON_GRAM_FREQUENCY_FILE);
// One byte a pair, -8 log2 of its share of all pairs, by the pair as a little-endian word.
KESTRELON_BUILT_IN_TABLE(kestrelon_pair_frequency, KESTRELON_PAIR_FREQUENCY_FILE);

extern "C" const uint8_t
    kestrelon_gram_frequency[uint32_t{1} << (kestrelon::engine::GramIndexBits - 1)];
extern "C" const uint8_t kestrelon_pair_frequency[uint32_t{1} << 16];

namespace kestrelon::engine {
namespace {

constexpr double EighthBits = 8;

double PairShare(unsigned index) {
  return std::exp2(-static_cast<double>(kestrelon_pair_frequency[index]) / EighthBits);
}

// A byte's rarity from the pairs it starts, worked out once.
const std::array<uint8_t, 256>& ByteRarities() {
  static const std::array<uint8_t, 256> rarities = [] {
    std::array<uint8_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
      double share = 0;
      for (unsigned next = 0; next < 256; ++next) share += PairShare(byte | next << 8);
      table[byte] =
          static_cast<uint8_t>(std::lround(std::fmin(255, -EighthBits * std::log2(share))));
    }
    return table;
  }();
  return rarities;
}

}  // namespace

unsigned GramLogFrequency(uint32_t gram) {
  const uint32_t index = GramIndex(gram);
  return (kestrelon_gram_frequency[index >> 1] >> (4 * (index & 1))) & 15u;
}

unsigned ByteRarity(uint8_t byte) { return ByteRarities()[byte]; }

double ByteShare(uint8_t byte) {
  static const std::array<double, 256> shares = [] {
    std::array<double, 256> table{};
    for (unsigned b = 0; b < 256; ++b)
      table[b] = std::exp2(-static_cast<double>(ByteRarity(static_cast<uint8_t>(b))) / EighthBits);
    return table;
  }();
  return shares[byte];
}

unsigned FollowerRarity(uint8_t byte, uint8_t next) {
  const int pair = kestrelon_pair_frequency[byte | unsigned{next} << 8];
  return static_cast<unsigned>(std::max(0, pair - static_cast<int>(ByteRarity(byte))));
}

}  // namespace kestrelon::engine
