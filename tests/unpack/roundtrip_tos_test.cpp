// Atari TOS: forged packed programs restore their originals and overlays byte for byte.
#include <gtest/gtest.h>

#include "test_support.h"
#include "tests/forge/forge.h"

namespace kestrelon::upx {
namespace {

using forge::Bytes;
using testing::TempDir;

// The first byte is cast to uint32_t before the shift by 24, so its high bit never reaches the
// sign of an int. The other bytes promote to int, which holds their smaller shifts.
uint32_t getBe32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

Bytes concat(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// Two relocation modes, four overlay lengths and six methods make 48 packs. The overlay of length
// 0 checks that an empty overlay adds nothing to the restored file.
TEST(TosRoundTrip, EveryMethodWithAndWithoutRelocationsAndOverlays) {
  TempDir dir;
  for (bool absolute : {false, true}) {
    const Bytes program = forge::makeTosProgram(12000, 4000, 8, absolute);
    for (size_t overlayLength : {size_t{0}, size_t{10}, size_t{100}, size_t{70000}}) {
      const Bytes overlay = forge::sampleBytes(overlayLength, 99);
      for (int method = 2; method <= 7; ++method) {
        forge::TosOptions o;
        o.method = method;
        o.absolute = absolute;
        Bytes restored;
        ASSERT_EQ(testing::unpackBytes(dir, forge::packTos(program, overlay, o), &restored), 0)
            << method << "/" << overlayLength;
        EXPECT_TRUE(restored == concat(program, overlay)) << method << "/" << overlayLength;
      }
    }
  }
}

TEST(TosHandler, HeaderSearchAndProgramHeaderChecks) {
  TempDir dir;
  const Bytes program = forge::makeTosProgram(3000, 1000, 3, false);
  // patchValue is added to the existing big-endian field rather than replacing it, so each patch
  // shifts a valid value by a known amount.
  const struct {
    const char* what;
    int headerOffset;
    uint32_t flags;
    size_t patchAt;       // 0: no patch of the packed program's header
    uint32_t patchValue;  // added to the field there
    const char* report;
  } cases[] = {
      {"header at byte 700", 700, 0, 0, 0, ""},
      {"header at byte 800", 800, 0, 0, 0, "not packed by UPX"},
      {"text length not a multiple of 4", 64, 0, 2, 2, "program header damaged"},
      {"symbol table", 64, 0, 14, 4, "program header damaged"},
      {"reserved field", 64, 0, 18, 1, "program header damaged"},
      {"shared memory protection", 64, 0x0010, 0, 0,
       "no private memory protection; use option `-f' to force packing"},
      {"invalid protection", 64, 0x0050, 0, 0, "invalid protection mode"},
      {"special program", 64, 0x8000, 0, 0, "I won't pack F_OS_SPECIAL programs"},
      {"shared text", 64, 0x0800, 0, 0, "shared text segment; use option `-f' to force packing"},
      {"segments beyond the file", 64, 0, 6, 0x100000, "not packed by UPX"},
  };
  for (const auto& c : cases) {
    forge::TosOptions o;
    o.headerOffset = c.headerOffset;
    o.flags = c.flags;
    Bytes packed = forge::packTos(program, {}, o);
    // A patchAt of 0 means "no patch", so no case can patch the field at byte 0.
    if (c.patchAt != 0)
      testing::PutBe32(packed, c.patchAt, getBe32(packed, c.patchAt) + c.patchValue);
    const testing::Outcome out = testing::unpackReported(dir, packed);
    EXPECT_EQ(out.result, *c.report ? 20 : 0) << c.what << ": " << out.report;
    EXPECT_NE(out.report.find(c.report), std::string::npos) << c.what << ": " << out.report;
    // Only successful cases restore data, and it must equal the program alone because no overlay
    // was packed.
    if (out.result == 0) {
      EXPECT_TRUE(out.restored == program) << c.what;
    }
  }
}

// Packing uses the default options. Only the first 28 bytes are compared, and the ASSERT first
// guarantees that the restored file has that many.
TEST(TosHandler, RestoredFileBeginsWithTheMovedHeader) {
  TempDir dir;
  const Bytes program = forge::makeTosProgram(400, 0, 1, true);
  Bytes restored;
  ASSERT_EQ(testing::unpackBytes(dir, forge::packTos(program, {}, {}), &restored), 0);
  ASSERT_GE(restored.size(), 28u);
  EXPECT_EQ(Bytes(restored.begin(), restored.begin() + 28),
            Bytes(program.begin(), program.begin() + 28));
}

}  // namespace
}  // namespace kestrelon::upx
