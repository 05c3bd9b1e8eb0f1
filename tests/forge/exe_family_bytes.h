// Little-endian field access for the DOS-family forges (MZ, COFF, Adam), checked by `at`.
#ifndef KESTRELON_TESTS_FORGE_EXE_FAMILY_BYTES_H
#define KESTRELON_TESTS_FORGE_EXE_FAMILY_BYTES_H

#include "forge.h"

namespace kestrelon::forge::le {

inline uint16_t get16(const Bytes& b, size_t at) {
  // The low byte comes first. `at` throws std::out_of_range when either byte lies past the end, so
  // a forge never reads outside the buffer.
  return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}
inline uint32_t get32(const Bytes& b, size_t at) {
  return get16(b, at) | static_cast<uint32_t>(get16(b, at + 2)) << 16;
}
// Only the low 16 bits of v are kept. Through put32, 0x12345678 becomes 78 56 34 12.
inline void put16(Bytes& b, size_t at, uint32_t v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
inline void put32(Bytes& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}
// Appends instead of overwriting, so the buffer grows by two bytes.
inline void push16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void push32(Bytes& b, uint32_t v) {
  push16(b, v & 0xFFFF);
  push16(b, v >> 16);
}

}  // namespace kestrelon::forge::le

#endif
