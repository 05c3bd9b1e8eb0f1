// The forward call trick, written from the filter descriptions.
#include "forge.h"

namespace kestrelon::forge {

namespace {

struct Variant {
  bool call;
  bool jump;
  int width;            // 2 or 4; 0 for the cto variants
  bool storeBigEndian;  // order of the value written by the forward run
  bool codeBigEndian;   // order of the operand in the original code
};

bool variantFor(int id, Variant& v) {
  const int kind = id & 0x0F;
  const int group = id >> 4;
  if (group == 0 && kind >= 1 && kind <= 9) {
    v.width = 2;
  } else if (group == 1 && kind >= 1 && kind <= 9) {
    v.width = 4;
  } else if (id >= 0x24 && id <= 0x26) {
    v.width = 0;
    v.call = id != 0x25;
    v.jump = id != 0x24;
    v.storeBigEndian = true;
    v.codeBigEndian = false;
    return true;
  } else {
    return false;
  }
  const int opcodes = (kind - 1) % 3;  // 0 call, 1 jump, 2 both
  v.call = opcodes != 1;
  v.jump = opcodes != 0;
  const int order = (kind - 1) / 3;  // 0 le/le, 1 stored be, 2 code be
  v.storeBigEndian = order == 1;
  v.codeBigEndian = order == 2;
  return true;
}

uint32_t load(const uint8_t* p, int width, bool bigEndian) {
  uint32_t v = 0;
  for (int i = 0; i < width; ++i) {
    const int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
    v |= static_cast<uint32_t>(p[i]) << shift;
  }
  return v;
}

void store(uint8_t* p, int width, bool bigEndian, uint32_t v) {
  for (int i = 0; i < width; ++i) {
    const int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
    p[i] = static_cast<uint8_t>(v >> shift);
  }
}

bool isOpcode(const Variant& v, uint8_t b) {
  return (v.call && b == 0xE8) || (v.jump && b == 0xE9);
}

}  // namespace

bool forwardFilter(int id, Bytes& data, uint32_t addValue, uint8_t cto) {
  Variant v{};
  if (!variantFor(id, v)) return false;
  const size_t n = data.size();
  if (v.width != 0) {
    if (n < (v.width == 2 ? 4u : 6u)) return false;
    const uint32_t mask = v.width == 2 ? 0xFFFF : 0xFFFFFFFF;
    const size_t w = static_cast<size_t>(v.width);
    for (size_t i = 0; i + w + 1 < n; ++i) {
      if (!isOpcode(v, data[i])) continue;
      const uint32_t operand = load(&data[i + 1], v.width, v.codeBigEndian);
      const uint32_t absolute = (operand + addValue + static_cast<uint32_t>(i + 1)) & mask;
      store(&data[i + 1], v.width, v.storeBigEndian, absolute);
      i += w;
    }
    return true;
  }
  if (n < 6 || n > 0xFFFFFF) return false;
  Bytes out = data;
  for (size_t i = 0; i + 5 < n; ++i) {
    if (!isOpcode(v, out[i])) continue;
    const uint32_t operand = load(&out[i + 1], 4, false);
    const uint32_t absolute = operand + addValue + static_cast<uint32_t>(i + 1);
    if (absolute <= 0xFFFFFF) {
      out[i + 1] = cto;
      store(&out[i + 2], 3, true, absolute);
      i += 4;
    } else if (out[i + 1] == cto) {
      return false;
    }
  }
  data = out;
  return true;
}

}  // namespace kestrelon::forge
