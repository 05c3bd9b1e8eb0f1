// The layout of the pattern file KESTRELON.DAT and its two key cycles, shared by the loader and
// the pattern-file maker. Little-endian throughout:
//   0   12 bytes   signature "KESTRELONTRZ" (the loader ignores it)
//   12  u16        pattern version
//   14  u16        record count N
//   16  N x 32     directory: 30-byte scrambled name, u16 body length L
//   ..             the N scrambled bodies, in directory order, without separators
// A name is scrambled with one key byte per record, stepping through the name cycle from record
// to record; a body byte by byte through the body cycle, starting afresh with every body.
#ifndef KESTRELON_ENGINE_PATTERN_FILE_FORMAT_H
#define KESTRELON_ENGINE_PATTERN_FILE_FORMAT_H

#include <cstddef>
#include <cstdint>

#include "platform/program_files.h"

namespace kestrelon::engine {

using files::PatternFileSignature;
inline constexpr size_t PatternSignatureSize = sizeof PatternFileSignature - 1;
inline constexpr size_t PatternHeaderSize = 16;
inline constexpr size_t PatternDirEntrySize = 32;
inline constexpr size_t PatternNameFieldSize = 30;
// The loader's body buffer holds this many bytes plus a terminating NUL.
inline constexpr size_t MaxPatternBodyLength = 8195;

// The name key of the record at directory position `record` (0 for the first).
uint8_t NameKey(uint32_t record);

// Exclusive-or with the key, so each routine also scrambles.
void DescrambleName(uint8_t* buffer, size_t length, uint8_t key);
void DescrambleBody(uint8_t* buffer, size_t length);

inline uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline void WriteLe16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace kestrelon::engine

#endif
