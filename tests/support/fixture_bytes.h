// Words in test fixtures: little-endian (and, for the one big-endian format, big-endian) reads
// and writes on bytes held in a std::vector<uint8_t>, a std::string or a QByteArray. Every test
// uses these but the forge, which keeps its own so that it shares nothing with what it tests.
// A read or write outside the bytes throws, so a fixture that is too short fails its test.
#ifndef KESTRELON_TESTS_SUPPORT_FIXTURE_BYTES_H
#define KESTRELON_TESTS_SUPPORT_FIXTURE_BYTES_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace kestrelon::testing {

namespace fixture_bytes_detail {
template <class Bytes>
void CheckRange(const Bytes& bytes, std::size_t at, int width) {
  if (at > static_cast<std::size_t>(bytes.size()) ||
      static_cast<std::size_t>(bytes.size()) - at < static_cast<std::size_t>(width))
    throw std::out_of_range("fixture word outside the bytes");
}
}  // namespace fixture_bytes_detail

// The `width`-byte little-endian word at `at`.
template <class Bytes>
uint64_t GetLe(const Bytes& bytes, std::size_t at, int width) {
  fixture_bytes_detail::CheckRange(bytes, at, width);
  uint64_t value = 0;
  for (int i = 0; i < width; ++i)
    value |= uint64_t{static_cast<uint8_t>(bytes[at + static_cast<std::size_t>(i)])} << (8 * i);
  return value;
}
template <class Bytes>
uint32_t GetLe16(const Bytes& bytes, std::size_t at) {
  return static_cast<uint32_t>(GetLe(bytes, at, 2));
}
template <class Bytes>
uint32_t GetLe32(const Bytes& bytes, std::size_t at) {
  return static_cast<uint32_t>(GetLe(bytes, at, 4));
}

// Writes the low `width` bytes of `value` at `at`, least significant first.
template <class Bytes>
void PutLe(Bytes& bytes, std::size_t at, uint64_t value, int width) {
  fixture_bytes_detail::CheckRange(bytes, at, width);
  using Byte = typename Bytes::value_type;
  for (int i = 0; i < width; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<Byte>((value >> (8 * i)) & 0xFF);
}
template <class Bytes>
void PutLe16(Bytes& bytes, std::size_t at, uint64_t value) {
  PutLe(bytes, at, value, 2);
}
template <class Bytes>
void PutLe32(Bytes& bytes, std::size_t at, uint64_t value) {
  PutLe(bytes, at, value, 4);
}

// Writes a 32-bit word at `at`, most significant first.
template <class Bytes>
void PutBe32(Bytes& bytes, std::size_t at, uint32_t value) {
  fixture_bytes_detail::CheckRange(bytes, at, 4);
  using Byte = typename Bytes::value_type;
  for (int i = 0; i < 4; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<Byte>((value >> (8 * (3 - i))) & 0xFF);
}

// Appends the low `width` bytes of `value`, least significant first.
template <class Bytes>
void AppendLe(Bytes& bytes, uint64_t value, int width) {
  using Byte = typename Bytes::value_type;
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<Byte>((value >> (8 * i)) & 0xFF));
}

}  // namespace kestrelon::testing

#endif
