// Pack headers as the format descriptions lay them out.
#include <stdexcept>

#include "forge.h"

namespace kestrelon::forge {

namespace {

void le(Bytes& out, size_t at, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
void be(Bytes& out, size_t at, uint32_t value, int width) {
  for (int i = 0; i < width; ++i)
    out[at + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}

bool comOrSys(int format) { return format == 1 || format == 2; }
bool dosExe(int format) { return format == 3 || format == 7; }

}  // namespace

Bytes hex(std::string_view text) {
  Bytes out;
  int pending = -1;
  for (char ch : text) {
    int v;
    if (ch >= '0' && ch <= '9')
      v = ch - '0';
    else if (ch >= 'a' && ch <= 'f')
      v = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F')
      v = ch - 'A' + 10;
    else
      continue;
    if (pending < 0) {
      pending = v;
    } else {
      out.push_back(static_cast<uint8_t>(pending * 16 + v));
      pending = -1;
    }
  }
  if (pending >= 0) throw std::invalid_argument("odd number of hex digits");
  return out;
}

int headerSize(int version, int format) {
  if (version < 4) return 24;
  if (comOrSys(format)) return version < 10 ? 20 : 22;
  if (dosExe(format)) return version < 10 ? 25 : 27;
  return version < 10 ? 28 : 32;
}

Bytes packHeader(const HeaderFields& f) {
  Bytes h = {
      'U',
      'P',
      'X',
      '!',
      static_cast<uint8_t>(f.version),
      static_cast<uint8_t>(f.format),
      static_cast<uint8_t>(f.method),
      static_cast<uint8_t>((f.level & 0x0F) | (f.version < 10 && f.oldFilterFlag ? 0x80 : 0))};
  h.resize(static_cast<size_t>(headerSize(f.version, f.format)), 0);
  const bool withFilter = f.version >= 10;
  if (h.size() == 24 && f.version < 4) return h;  // the oldest layout is never read back
  if (f.format >= 128) {
    be(h, 8, f.u_len, 4);
    be(h, 12, f.c_len, 4);
    be(h, 16, f.u_adler, 4);
    be(h, 20, f.c_adler, 4);
    be(h, 24, f.u_file_size, 4);
    if (withFilter) {
      h[28] = static_cast<uint8_t>(f.filter);
      h[29] = static_cast<uint8_t>(f.filter_cto);
    }
  } else if (comOrSys(f.format)) {
    le(h, 8, f.u_adler, 4);
    le(h, 12, f.c_adler, 4);
    le(h, 16, f.u_len, 2);
    le(h, 18, f.c_len, 2);
    if (withFilter) h[20] = static_cast<uint8_t>(f.filter);
  } else if (dosExe(f.format)) {
    le(h, 8, f.u_adler, 4);
    le(h, 12, f.c_adler, 4);
    le(h, 16, f.u_len, 3);
    le(h, 19, f.c_len, 3);
    le(h, 22, f.u_file_size, 3);
    if (withFilter) h[25] = static_cast<uint8_t>(f.filter);
  } else {
    le(h, 8, f.u_adler, 4);
    le(h, 12, f.c_adler, 4);
    le(h, 16, f.u_len, 4);
    le(h, 20, f.c_len, 4);
    le(h, 24, f.u_file_size, 4);
    if (withFilter) {
      h[28] = static_cast<uint8_t>(f.filter);
      h[29] = static_cast<uint8_t>(f.filter_cto);
    }
  }
  if (withFilter) {
    unsigned sum = 0;
    for (size_t i = 4; i + 1 < h.size(); ++i) sum += h[i];
    h.back() = static_cast<uint8_t>(sum % 251);
  }
  return h;
}

uint32_t adler32(const uint8_t* data, size_t length, uint32_t start) {
  uint32_t a = start & 0xFFFF;
  uint32_t b = start >> 16;
  for (size_t i = 0; i < length; ++i) {
    a = (a + data[i]) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

}  // namespace kestrelon::forge
