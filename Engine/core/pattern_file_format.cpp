#include "pattern_file_format.h"

#include <array>

namespace kestrelon::engine {
namespace {

// Cycle lengths are coprime so that names and bodies do not repeat the same key runs.
constexpr std::array<uint8_t, 7> NameKeyCycle = {0xA7, 0x3D, 0xE2, 0x59, 0x14, 0xCB, 0x86};
constexpr std::array<uint8_t, 11> BodyKeyCycle = {0x6B, 0xD1, 0x2F, 0x98, 0x45, 0xEC,
                                                  0x13, 0xB6, 0x7A, 0x5E, 0xC9};

}  // namespace

uint8_t NameKey(uint32_t record) { return NameKeyCycle[record % NameKeyCycle.size()]; }

void DescrambleName(uint8_t* buffer, size_t length, uint8_t key) {
  for (size_t i = 0; i < length; ++i) buffer[i] ^= key;
}

void DescrambleBody(uint8_t* buffer, size_t length) {
  for (size_t i = 0; i < length; ++i) buffer[i] ^= BodyKeyCycle[i % BodyKeyCycle.size()];
}

}  // namespace kestrelon::engine
