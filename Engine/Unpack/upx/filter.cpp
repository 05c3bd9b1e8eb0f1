/*
 * Undoes the call-trick filters on a decompressed buffer. Each known id maps to an entry with
 * length limits, a restorable flag and a transform giving the operand width, the opcodes and the
 * byte orders. unfilter looks the id up and checks the length, then runs restorePlain for 2- and
 * 4-byte operands or restoreCto for the width-0 variants. Both walks leave their counts, and the
 * end of the last restored operand, in the Filter.
 */
#include "filter.h"

#include "byte_order.h"
#include "decompress.h"
#include "exceptions.h"

namespace kestrelon::upx {

namespace {

enum Opcodes { CallOpcode = 1, JumpOpcode = 2, CallOrJumpOpcodes = 3 };

// 0xE8 and 0xE9 are the x86 CALL and JMP opcodes with a relative operand.
bool matches(uint8_t byte, int opcodes) {
  return ((opcodes & CallOpcode) && byte == 0xE8) || ((opcodes & JumpOpcode) && byte == 0xE9);
}

struct Transform {
  int width;  // operand width in bytes; 0 for the cto variants
  int opcodes;
  bool storedBigEndian;
  bool restoredBigEndian;
};

struct FilterEntry {
  int id;
  uint32_t minLength;
  uint32_t maxLength;  // 0: no maximum
  bool restorable;
  Transform transform;
};

uint32_t readOperand(const uint8_t* p, int width, bool bigEndian) {
  if (width == 2) return bigEndian ? get_be16(p) : get_le16(p);
  return bigEndian ? get_be32(p) : get_le32(p);
}

void writeOperand(uint8_t* p, int width, bool bigEndian, uint32_t value) {
  if (width == 2) {
    bigEndian ? set_be16(p, value) : set_le16(p, value);
  } else {
    bigEndian ? set_be32(p, value) : set_le32(p, value);
  }
}

void restorePlain(Filter& f, const Transform& t) {
  const auto w = static_cast<uint32_t>(t.width);
  const uint32_t mask = w == 2 ? 0xFFFFu : 0xFFFFFFFFu;
  // The last examined position leaves room for the opcode and its whole operand.
  for (uint32_t ic = 0; ic + w + 1 < f.buf_len; ++ic) {
    if (!matches(f.buf[ic], t.opcodes)) continue;
    uint8_t* operand = f.buf + ic + 1;
    const uint32_t value = readOperand(operand, t.width, t.storedBigEndian);
    // Subtracts the base and the operand's own position, wrapped to the operand width: with w = 4,
    // ic = 10, addvalue = 0x1000 and a stored 0x1100, the result is 0x1100 - 0x1000 - 11 = 0xF5.
    writeOperand(operand, t.width, t.restoredBigEndian, (value - f.addvalue - (ic + 1)) & mask);
    ++f.calls;
    f.lastcall = ic + 1;
    ic += w;
  }
  // lastcall held the start of the last operand; adding the width moves it one past that operand's
  // end. It stays 0 when nothing matched, since every match sets it to at least 1.
  if (f.lastcall != 0) f.lastcall += w;
}

void restoreCto(Filter& f, const Transform& t) {
  for (uint32_t ic = 0; ic + 5 < f.buf_len; ++ic) {
    if (!matches(f.buf[ic], t.opcodes)) continue;
    // Only an opcode followed by the marker byte f.cto is restored; any other opcode is left as it
    // is.
    if (f.buf[ic + 1] != f.cto) {
      ++f.noncalls;
      continue;
    }
    const uint32_t value = get_be24(f.buf + ic + 2);
    // The 24-bit big-endian value after the marker, minus the position and the base, is written as
    // a 32-bit little-endian operand over the marker and those three bytes.
    set_le32(f.buf + ic + 1, value - (ic + 1) - f.addvalue);
    ++f.calls;
    f.lastcall = ic + 5;
    ic += 4;
  }
}

constexpr uint32_t k24 = 0xFFFFFF;

constexpr FilterEntry Filters[] = {
    {0x00, 0, 0, true, {}},
    {0x01, 4, 0, true, {2, CallOpcode, false, false}},
    {0x02, 4, 0, true, {2, JumpOpcode, false, false}},
    {0x03, 4, 0, true, {2, CallOrJumpOpcodes, false, false}},
    {0x04, 4, 0, true, {2, CallOpcode, true, false}},
    {0x05, 4, 0, true, {2, JumpOpcode, true, false}},
    {0x06, 4, 0, true, {2, CallOrJumpOpcodes, true, false}},
    {0x07, 4, 0, true, {2, CallOpcode, false, true}},
    {0x08, 4, 0, true, {2, JumpOpcode, false, true}},
    {0x09, 4, 0, true, {2, CallOrJumpOpcodes, false, true}},
    {0x11, 6, 0, true, {4, CallOpcode, false, false}},
    {0x12, 6, 0, true, {4, JumpOpcode, false, false}},
    {0x13, 6, 0, true, {4, CallOrJumpOpcodes, false, false}},
    {0x14, 6, 0, true, {4, CallOpcode, true, false}},
    {0x15, 6, 0, true, {4, JumpOpcode, true, false}},
    {0x16, 6, 0, true, {4, CallOrJumpOpcodes, true, false}},
    {0x17, 6, 0, true, {4, CallOpcode, false, true}},
    {0x18, 6, 0, true, {4, JumpOpcode, false, true}},
    {0x19, 6, 0, true, {4, CallOrJumpOpcodes, false, true}},
    {0x21, 6, k24, false, {}},
    {0x22, 6, k24, false, {}},
    {0x23, 6, k24, false, {}},
    {0x24, 6, k24, true, {0, CallOpcode, true, false}},
    {0x25, 6, k24, true, {0, JumpOpcode, true, false}},
    {0x26, 6, k24, true, {0, CallOrJumpOpcodes, true, false}},
    {0x27, 6, k24, false, {}},
    {0x28, 6, k24, false, {}},
    {0x29, 6, k24, false, {}},
};
static_assert(sizeof Filters / sizeof Filters[0] == 28);

const FilterEntry* lookup(int id) {
  if (id < 0 || id > 255) return nullptr;
  for (const FilterEntry& entry : Filters)
    if (entry.id == id) return &entry;
  return nullptr;
}

}  // namespace

Filter::Filter(int level) : clevel(level) { init(); }

void Filter::init(int filterId, uint32_t addValue) {
  id = filterId;
  addvalue = addValue;
  buf = nullptr;
  buf_len = 0;
  calls = noncalls = wrongcalls = lastcall = 0;
  forced_cto = -1;
  preferred_ctos = nullptr;
  cto = 0;
}

bool Filter::unfilter(uint8_t* buffer, uint32_t length, bool verify) {
  buf = buffer;
  buf_len = length;
  calls = noncalls = wrongcalls = lastcall = 0;
  const FilterEntry* entry = lookup(id);
  if (entry == nullptr) raiseInternalError("unfilter-1");
  if (id == 0) return true;
  // The length limits are checked before the restorable flag, so an unrestorable id with an
  // out-of-range length returns false instead of raising.
  if (length < entry->minLength || (entry->maxLength != 0 && length > entry->maxLength))
    return false;
  if (!entry->restorable) raiseInternalError("unfilter-2");
  if (entry->transform.width == 0)
    restoreCto(*this, entry->transform);
  else
    restorePlain(*this, entry->transform);
  // The caller must set adler beforehand; init leaves adler and clevel as they were, and level 1
  // skips the check.
  if (verify && clevel != 1 && adler32(buf, buf_len, 1) != adler) raiseInternalError("unfilter-4");
  return true;
}

}  // namespace kestrelon::upx
