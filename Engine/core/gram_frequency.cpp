#include "gram_frequency.h"

// The table's bytes, two 4-bit entries each (the even index in the low nibble), taken into the
// library's read-only data as they stand in the source tree.
asm(".pushsection .rodata\n"
    ".balign 64\n"
    ".globl kestrelon_gram_frequency\n"
    ".hidden kestrelon_gram_frequency\n"
    ".type kestrelon_gram_frequency, @object\n"
    "kestrelon_gram_frequency:\n"
    ".incbin \"" KESTRELON_GRAM_FREQUENCY_FILE
    "\"\n"
    ".size kestrelon_gram_frequency, . - kestrelon_gram_frequency\n"
    ".popsection\n");

extern "C" const uint8_t
    kestrelon_gram_frequency[uint32_t{1} << (kestrelon::engine::GramIndexBits - 1)];

namespace kestrelon::engine {

unsigned GramLogFrequency(uint32_t gram) {
  const uint32_t index = GramIndex(gram);
  return (kestrelon_gram_frequency[index >> 1] >> (4 * (index & 1))) & 15u;
}

}  // namespace kestrelon::engine
