// Linux i386: forged packed files restore their originals byte for byte, and damaged block
// streams fail with the right report.
#include <gtest/gtest.h>

#include "test_support.h"
#include "tests/forge/forge.h"

namespace kestrelon::upx {
namespace {

using forge::Bytes;
using testing::GetLe32;
using testing::PutLe32;
using testing::TempDir;

// A minimal i386 program: ELF header, one loadable segment, "exit(0)", then its data.
Bytes minimalI386Elf(size_t dataLength) {
  Bytes elf = forge::hex(
      "7f 45 4c 46 01 01 01 00 00000000 00000000"  // identification: 32-bit, little-endian
      "0200 0300 01000000 54800408 34000000 00000000 00000000 3400 2000 0100 0000 0000 0000"
      "01000000 00000000 00800408 00800408 00000000 00000000 05000000 00100000"  // PT_LOAD
      "b8 01 00 00 00 31 db cd 80");                                             // exit(0)
  const Bytes data = forge::sampleBytes(dataLength, 21, true);
  elf.insert(elf.end(), data.begin(), data.end());
  // The single segment covers the whole file, headers and code included, so both sizes equal the
  // final length: the fixed bytes plus dataLength.
  PutLe32(elf, 0x44, static_cast<uint32_t>(elf.size()));  // p_filesz
  PutLe32(elf, 0x48, static_cast<uint32_t>(elf.size()));  // p_memsz
  return elf;
}

// Noise that does not compress, to force a stored block.
Bytes noise(size_t length, uint32_t seed) {
  // These are xorshift32 steps. A zero seed stays zero and would give all-zero, highly
  // compressible output, so callers pass nonzero seeds.
  Bytes out(length);
  for (auto& b : out) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    b = static_cast<uint8_t>(seed);
  }
  return out;
}

// Four header versions times six methods gives 24 packs. The program is over 50000 bytes, above 3
// × 16384 = 49152, so it always spans four blocks.
TEST(LinuxRoundTrip, EveryMethodAndVersion) {
  TempDir dir;
  const Bytes elf = minimalI386Elf(50000);
  for (int version : {8, 9, 10, 11}) {
    for (int method = 2; method <= 7; ++method) {
      forge::LinuxOptions o;
      o.version = version;
      o.method = method;
      o.blockSize = 16384;
      Bytes restored;
      ASSERT_EQ(testing::unpackBytes(dir, forge::packLinux(elf, o), &restored), 0)
          << version << "/" << method;
      EXPECT_TRUE(restored == elf) << version << "/" << method;
    }
  }
}

// The test is skipped when /bin/ls is unreadable. The 8192 noise bytes are inserted at 24576 = 3 ×
// 8192, which aligns them with the 8192-byte blocks, so the fourth block holds only noise.
TEST(LinuxRoundTrip, ARealProgramOfThisMachineWithAStoredBlock) {
  TempDir dir;
  Bytes program = testing::readFile("/bin/ls");
  if (program.empty()) GTEST_SKIP() << "no /bin/ls here";
  const Bytes stored = noise(8192, 77);
  program.insert(program.begin() + 8192 * 3, stored.begin(), stored.end());
  forge::LinuxOptions o;
  o.blockSize = 8192;
  const Bytes packed = forge::packLinux(program, o);
  Bytes restored;
  ASSERT_EQ(testing::unpackBytes(dir, packed, &restored), 0);
  EXPECT_TRUE(restored == program);
}

// Each entry is one corruption. apply edits a copy of the packed file, given the offset read from
// its last four bytes and the unpacked program size, and report is the substring the failure must
// contain.
struct Damage {
  const char* what;
  void (*apply)(Bytes& packed, uint32_t blockOffset, uint32_t originalSize);
  const char* report;
};

// Offsets are relative to the block offset: +4 is the stored size and +8 the block size. Blocks
// start at +12, each with two lengths (+12 and +16 for the first), so the first block's data begin
// at +20.
TEST(LinuxHandler, DamagedFilesFailWithTheirReports) {
  const Damage cases[] = {
      {"block offset at the file end",
       [](Bytes& p, uint32_t, uint32_t) {
         PutLe32(p, p.size() - 4, static_cast<uint32_t>(p.size()));
       },
       "CantUnpackException: file corrupted"},
      {"negative block offset",
       [](Bytes& p, uint32_t, uint32_t) { PutLe32(p, p.size() - 4, 0xFFFFFFF0); },
       "CantUnpackException: file corrupted"},
      {"block size beyond the program",
       [](Bytes& p, uint32_t at, uint32_t size) { PutLe32(p, at + 8, size + 1); },
       "file header corrupted"},
      {"stored size below the file size",
       [](Bytes& p, uint32_t at, uint32_t) { PutLe32(p, at + 4, 100); }, "file header corrupted"},
      {"one byte short of the stored size",
       [](Bytes& p, uint32_t at, uint32_t size) { PutLe32(p, at + 4, size + 1); },
       "EOFException: premature end of file"},
      {"blocks beyond the stored size",
       [](Bytes& p, uint32_t at, uint32_t size) { PutLe32(p, at + 4, size - 1); },
       "EOFException: premature end of file"},
      {"block larger than the block size",
       [](Bytes& p, uint32_t at, uint32_t) { PutLe32(p, at + 12, GetLe32(p, at + 8) + 1); },
       "compressed data violation"},
      {"block with c above u",
       [](Bytes& p, uint32_t at, uint32_t) { PutLe32(p, at + 16, GetLe32(p, at + 12) + 1); },
       "compressed data violation"},
      {"end mark not followed by the header",
       [](Bytes& p, uint32_t, uint32_t) {
         // Four bytes go in front of the last 36 bytes, which separates them from whatever
         // preceded them.
         p.insert(p.end() - 36, {'A', 'B', 'C', 'D'});
       },
       "compressed data violation"},
      {"a changed byte of the stored block",
       [](Bytes& p, uint32_t at, uint32_t) {
         // the second block is stored: skip the first one
         const uint32_t second = at + 12 + 8 + GetLe32(p, at + 16);
         p[second + 8 + 100] ^= 1;
       },
       "Exception: checksum error"},
  };
  // The ELF with 8000 data bytes stays under 8192 bytes, so resize pads it with zeros to exactly
  // one block. The noise then fills the second block, and 30000 compressible bytes follow.
  Bytes program = minimalI386Elf(8000);
  const Bytes stored = noise(8192, 5);
  program.resize(8192);
  program.insert(program.end(), stored.begin(), stored.end());
  const Bytes tail = forge::sampleBytes(30000, 4);
  program.insert(program.end(), tail.begin(), tail.end());
  forge::LinuxOptions o;
  o.blockSize = 8192;
  const Bytes packed = forge::packLinux(program, o);
  // Every case edits relative to this offset, which the packed file keeps in its last four bytes.
  const uint32_t blockOffset = GetLe32(packed, packed.size() - 4);
  for (const Damage& c : cases) {
    Bytes damaged = packed;
    c.apply(damaged, blockOffset, static_cast<uint32_t>(program.size()));
    testing::expectDamagedFailure(damaged, c.report, c.what);
  }
}

// The file is 100 bytes with a format-10 header at byte 50. The expected report is the generic
// "not packed" one, not a Linux-specific failure.
TEST(LinuxHandler, TinyFilesAreNoLinuxPrograms) {
  TempDir dir;
  Bytes tiny = forge::sampleBytes(100, 3);
  const Bytes header = forge::packHeader({.version = 11, .format = 10, .u_len = 10, .c_len = 5});
  std::copy(header.begin(), header.end(), tiny.begin() + 50);
  const testing::Outcome out = testing::unpackReported(dir, tiny);
  EXPECT_EQ(out.result, 20);
  EXPECT_NE(out.report.find("not packed by UPX"), std::string::npos) << out.report;
}

}  // namespace
}  // namespace kestrelon::upx
