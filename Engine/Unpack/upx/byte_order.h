// Byte-order readers and writers and the byte searches of the format handlers. The readers
// take raw pointers: callers check positions against their buffers first (MemBuffer::view).
#ifndef KESTRELON_UNPACK_UPX_BYTE_ORDER_H
#define KESTRELON_UNPACK_UPX_BYTE_ORDER_H

#include <cstdint>

namespace kestrelon::upx {

inline uint32_t get_le16(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8;
}
inline uint32_t get_le24(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return get_le16(b) | static_cast<uint32_t>(b[2]) << 16;
}
inline uint32_t get_le32(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return get_le24(b) | static_cast<uint32_t>(b[3]) << 24;
}
inline uint32_t get_be16(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return static_cast<uint32_t>(b[0]) << 8 | static_cast<uint32_t>(b[1]);
}
inline uint32_t get_be24(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return static_cast<uint32_t>(b[0]) << 16 | get_be16(b + 1);
}
inline uint32_t get_be32(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return static_cast<uint32_t>(b[0]) << 24 | get_be24(b + 1);
}

inline int32_t signExtend(uint32_t value, int bits) {
  const uint32_t sign = 1u << (bits - 1);
  return static_cast<int32_t>((value ^ sign) - sign);
}
inline int32_t get_le16_signed(const void* p) { return signExtend(get_le16(p), 16); }
inline int32_t get_le24_signed(const void* p) { return signExtend(get_le24(p), 24); }
inline int32_t get_le32_signed(const void* p) { return static_cast<int32_t>(get_le32(p)); }

inline void set_le16(void* p, uint32_t v) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
}
inline void set_le24(void* p, uint32_t v) {
  set_le16(p, v);
  static_cast<uint8_t*>(p)[2] = static_cast<uint8_t>(v >> 16);
}
inline void set_le32(void* p, uint32_t v) {
  set_le24(p, v);
  static_cast<uint8_t*>(p)[3] = static_cast<uint8_t>(v >> 24);
}
inline void set_be16(void* p, uint32_t v) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v >> 8);
  b[1] = static_cast<uint8_t>(v);
}
inline void set_be24(void* p, uint32_t v) {
  static_cast<uint8_t*>(p)[0] = static_cast<uint8_t>(v >> 16);
  set_be16(static_cast<uint8_t*>(p) + 1, v);
}
inline void set_be32(void* p, uint32_t v) {
  static_cast<uint8_t*>(p)[0] = static_cast<uint8_t>(v >> 24);
  set_be24(static_cast<uint8_t*>(p) + 1, v);
}

// Lowest offset of `bytes` in `buffer`, or -1 (also for a missing or empty buffer or pattern).
int find(const void* buffer, int length, const void* bytes, int byteCount);
int find_le16(const void* buffer, int length, uint32_t value);
int find_le32(const void* buffer, int length, uint32_t value);
int find_be16(const void* buffer, int length, uint32_t value);
int find_be32(const void* buffer, int length, uint32_t value);

// The pointer form of the search: a pointer into the buffer, or nullptr.
const uint8_t* findPointer_le32(const void* buffer, int length, uint32_t value);

// The start-up check that the readers and searches behave as the handlers expect.
bool byteOrderSelfCheck();

}  // namespace kestrelon::upx

#endif
