/*
 * Searches byte buffers for a raw pattern or for a 16- or 32-bit value in little- or big-endian
 * order, and runs a start-up check of the header's readers and searches. Each value search writes
 * the value's bytes into a small pattern and hands it to find, so all of them share its bounds
 * rules.
 */
#include "byte_order.h"

#include <cstring>
#include <string_view>

namespace kestrelon::upx {

int find(const void* buffer, int length, const void* bytes, int byteCount) {
  if (buffer == nullptr || bytes == nullptr || length <= 0 || byteCount <= 0) return -1;
  const auto* haystack = static_cast<const uint8_t*>(buffer);
  // Stops at length - byteCount so memcmp never reads past the buffer; a pattern longer than the
  // buffer skips the loop and yields -1.
  for (int i = 0; i <= length - byteCount; ++i)
    if (std::memcmp(haystack + i, bytes, static_cast<size_t>(byteCount)) == 0) return i;
  return -1;
}

namespace {

// Searches for `value` written with `width` bytes in the given byte order.
int findValue(const void* buffer, int length, uint32_t value, int width, bool bigEndian) {
  uint8_t pattern[4];
  for (int i = 0; i < width; ++i) {
    // For 0x1234 with width 2, little-endian gives the bytes 34 12 and big-endian gives 12 34.
    const int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
    pattern[i] = static_cast<uint8_t>(value >> shift);
  }
  return find(buffer, length, pattern, width);
}

}  // namespace

int find_le16(const void* buffer, int length, uint32_t value) {
  return findValue(buffer, length, value, 2, false);
}
int find_le32(const void* buffer, int length, uint32_t value) {
  return findValue(buffer, length, value, 4, false);
}
int find_be16(const void* buffer, int length, uint32_t value) {
  return findValue(buffer, length, value, 2, true);
}
int find_be32(const void* buffer, int length, uint32_t value) {
  return findValue(buffer, length, value, 4, true);
}

const uint8_t* findPointer_le32(const void* buffer, int length, uint32_t value) {
  const int offset = find_le32(buffer, length, value);
  return offset < 0 ? nullptr : static_cast<const uint8_t*>(buffer) + offset;
}

bool byteOrderSelfCheck() {
  constexpr std::string_view ExpectedVersion = "1.24";
  const uint8_t bytes[4] = {0xFF, 0xFE, 0xFD, 0xFC};
  // With the bytes FF FE FD FC, get_le16 reads 0xFEFF, and its signed form is 65279 - 65536 =
  // -257.
  return ExpectedVersion.size() == 4 && get_le16(bytes) == 0xFEFFu &&
         get_le16_signed(bytes) == -257 && get_le24(bytes) == 0xFDFEFFu &&
         get_le24_signed(bytes) == -131329 && get_le32(bytes) == 0xFCFDFEFFu &&
         get_le32_signed(bytes) == -50462977 && find_be16(bytes, 4, 0xFFFE) == 0 &&
         find_le16(bytes, 4, 0xFEFF) == 0 && find_be32(bytes, 4, 0xFFFEFDFC) == 0 &&
         find_le32(bytes, 4, 0xFCFDFEFF) == 0;
}

}  // namespace kestrelon::upx
