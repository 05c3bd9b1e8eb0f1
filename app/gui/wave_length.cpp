/*
 * Measures a RIFF WAVE sound's playing time: it walks the chunks, takes the byte rate from "fmt "
 * and divides the data chunk's length by it. It returns no value for a buffer that is not RIFF
 * WAVE or that has no byte rate before its data.
 */
#include "wave_length.h"

#include <cstdint>

namespace kestrelon::gui {

namespace {

uint32_t ReadLe32(QByteArrayView bytes, qsizetype at) {
  uint32_t value = 0;
  // Little-endian: the bytes 10 27 00 00 (hex) read as 0x2710, which is 10000.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

}  // namespace

std::optional<std::chrono::milliseconds> WaveLength(QByteArrayView wave) {
  constexpr qsizetype RiffHeader = 12;
  constexpr qsizetype ChunkHeader = 8;
  if (wave.size() < RiffHeader || wave.first(4) != QByteArrayView("RIFF") ||
      wave.sliced(8, 4) != QByteArrayView("WAVE")) {
    return std::nullopt;
  }
  uint32_t byteRate = 0;
  for (qsizetype at = RiffHeader; wave.size() - at >= ChunkHeader;) {
    const QByteArrayView id = wave.sliced(at, 4);
    const uint64_t size = ReadLe32(wave, at + 4);
    const qsizetype body = at + ChunkHeader;
    if (id == QByteArrayView("fmt ") && size >= 12 && wave.size() - body >= 12) {
      byteRate = ReadLe32(wave, body + 8);
    } else if (id == QByteArrayView("data")) {
      if (byteRate == 0) return std::nullopt;
      const uint64_t available = static_cast<uint64_t>(wave.size() - body);
      const uint64_t bytes = size < available ? size : available;
      // A data size of 352800 at a byte rate of 176400 gives 352800 * 1000 / 176400 = 2000 ms; a
      // size that runs past the buffer is cut to the bytes actually present.
      return std::chrono::milliseconds(bytes * 1000 / byteRate);
    }
    // A chunk that reaches past the buffer ends the walk; a chunk of odd size 5 advances 6 bytes.
    if (size > static_cast<uint64_t>(wave.size() - body)) break;
    at = body + static_cast<qsizetype>(size + (size & 1));  // chunks are word-aligned
  }
  return std::nullopt;
}

}  // namespace kestrelon::gui
