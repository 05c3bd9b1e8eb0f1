// DOS COM and SYS: forged packed files restore their originals byte for byte.
#include <gtest/gtest.h>

#include "test_support.h"
#include "tests/forge/forge.h"

namespace kestrelon::upx {
namespace {

using forge::Bytes;
using testing::TempDir;

// Built once on first use and shared by every test in this file, so every method and filter
// combination packs the same 20000 bytes and is compared against the same buffer.
const Bytes& original() {
  static const Bytes bytes = forge::sampleBytes(20000, 5, true);
  return bytes;
}

// Re-writes the header of a forged DOS file after a test changed its fields.
Bytes withHeader(const Bytes& packed, int offset, const forge::HeaderFields& f) {
  // Works on a copy and overwrites the header bytes in place at `offset`. std::copy does no bounds
  // check, so the caller must pass an offset that leaves room for the whole packed header.
  Bytes out = packed;
  const Bytes h = forge::packHeader(f);
  std::copy(h.begin(), h.end(), out.begin() + offset);
  return out;
}

// Sets only version, format, both lengths and both Adler-32 values. Method and filter keep their
// HeaderFields defaults, so callers that need them assign f.method or f.filter afterwards.
forge::HeaderFields fieldsOf(const Bytes& image, const Bytes& packed, int version, int format) {
  forge::HeaderFields f;
  f.version = version;
  f.format = format;
  f.u_len = static_cast<uint32_t>(image.size());
  f.c_len = static_cast<uint32_t>(packed.size());
  f.u_adler = forge::adler32(image);
  f.c_adler = forge::adler32(packed);
  return f;
}

// A DOS file around a header and compressed data of the test's own making.
Bytes dosFile(const forge::HeaderFields& f, const Bytes& compressed) {
  // Layout is 16 bytes of 0x90, then the header, then the compressed data, then four 0xC3 bytes as
  // the file's tail. The header therefore always starts at offset 16.
  Bytes file(16, 0x90);
  const Bytes h = forge::packHeader(f);
  file.insert(file.end(), h.begin(), h.end());
  file.insert(file.end(), compressed.begin(), compressed.end());
  file.insert(file.end(), 4, 0xC3);
  return file;
}

// Covers COM and SYS, methods 2 to 7 and filters 0 to 9, which makes 2 × 6 × 10 = 120 packs. The
// ASSERT stops at the first failed unpack and names its format, method and filter.
TEST(DosRoundTrip, EveryMethodAndFilterRestoresTheOriginal) {
  TempDir dir;
  for (bool sys : {false, true}) {
    for (int method = 2; method <= 7; ++method) {
      for (int filter : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
        forge::DosOptions o;
        o.method = method;
        o.filter = filter;
        const Bytes packed = sys ? forge::packSys(original(), o) : forge::packCom(original(), o);
        Bytes restored;
        ASSERT_EQ(testing::unpackBytes(dir, packed, &restored), 0)
            << (sys ? "sys" : "com") << " method " << method << " filter " << filter;
        EXPECT_TRUE(restored == original()) << method << "/" << filter;
      }
    }
  }
}

// Each older header version is packed as COM with filter 0 and with filter 6, and it must still
// restore the original exactly.
TEST(DosRoundTrip, OldHeaderVersionsWithTheirFilterFlag) {
  TempDir dir;
  for (int version : {8, 9, 10, 11}) {
    for (int filter : {0, 6}) {
      forge::DosOptions o;
      o.version = version;
      o.filter = filter;
      Bytes restored;
      ASSERT_EQ(testing::unpackBytes(dir, forge::packCom(original(), o), &restored), 0) << version;
      EXPECT_TRUE(restored == original()) << version << "/" << filter;
    }
  }
}

TEST(DosRoundTrip, SysAndComUseDifferentCallTrickBases) {
  TempDir dir;
  forge::DosOptions o;
  o.filter = 3;
  const Bytes packed = forge::packSys(original(), o);
  // The same bytes declared a COM program are unfiltered with base 0x100 and differ.
  Bytes image = original();
  // The last two arguments are zero, and the header below is built from this filtered copy rather
  // than from the original.
  forge::forwardFilter(3, image, 0, 0);
  // The lengths and checksums describe the filtered image and its method-2 compression, with
  // header version 11 and format 1, that is a COM header placed over the SYS-packed file.
  forge::HeaderFields f = fieldsOf(image, forge::compress(2, image), 11, 1);
  f.filter = 3;
  Bytes restored;
  ASSERT_EQ(testing::unpackBytes(dir, withHeader(packed, o.headerOffset, f), &restored), 0);
  // The unpack succeeds with the right length but different bytes, so only the filter base changed
  // the result.
  EXPECT_EQ(restored.size(), original().size());
  EXPECT_FALSE(restored == original());
}

TEST(DosHandler, HeaderPlacementAndFileEnd) {
  TempDir dir;
  const Bytes small = forge::sampleBytes(3000, 9);
  const struct {
    int offset;
    size_t tail;
    bool ok;
    // This is a substring the report must contain. An empty string is found at position 0 in any
    // report, so the successful cases match whatever is printed.
    const char* report;
  } cases[] = {
      {106, 8, true, ""},
      {107, 8, false, "fillPackHeader: buffer to small"},
      {120, 8, false, "fillPackHeader: buffer to small"},
      {121, 8, false, "fillPackHeader: buffer to small"},
      {124, 8, false, "fillPackHeader: buffer to small"},
      {125, 8, false, "not packed by UPX"},
      {16, 0, false, "CantUnpackException: file damaged"},
      {16, 1, true, ""},
  };
  // For this 3000-byte sample the header is accepted at 106 and fails the header fill from 107 to
  // 124. From 125 on it is not found at all. At offset 16, a tail of 0 bytes is damage but a tail
  // of 1 byte unpacks.
  for (const auto& c : cases) {
    forge::DosOptions o;
    o.headerOffset = c.offset;
    o.tailLength = c.tail;
    const testing::Outcome out = testing::unpackReported(dir, forge::packCom(small, o));
    EXPECT_EQ(out.result, c.ok ? 0 : 20) << c.offset << "/" << c.tail << ": " << out.report;
    EXPECT_NE(out.report.find(c.report), std::string::npos) << out.report;
    // Output must be left behind exactly when unpacking succeeded, so a refused file leaves no
    // partial result.
    EXPECT_EQ(out.outputLeft, c.ok);
  }
}

// Three hundred equal bytes pack small enough for the file to stay under 128 bytes, which the
// ASSERT confirms. The unpack must still succeed, so the short file must not stop the probe before
// the COM handler.
TEST(DosHandler, AFileTooShortForTheLinuxProbeStillReachesTheComHandler) {
  TempDir dir;
  const Bytes original(300, 'a');
  forge::DosOptions o;
  o.tailLength = 1;
  const Bytes packed = forge::packCom(original, o);
  ASSERT_LT(packed.size(), 128u);  // the Linux handler cannot seek 128 bytes before the end
  Bytes restored;
  EXPECT_EQ(testing::unpackBytes(dir, packed, &restored), 0);
  EXPECT_EQ(restored, original);
}

// The COM header sits at offset 40. The 28 bytes copied over the start end before it, so the
// header stays intact and only the probe order is tested.
TEST(DosHandler, HandlersEarlierInTheProbeOrderOnlyRefuseAComHeader) {
  TempDir dir;
  const Bytes small = forge::sampleBytes(500, 2);
  forge::DosOptions o;
  o.headerOffset = 40;
  Bytes packed = forge::packCom(small, o);
  // A TOS program header with empty segments in front: the TOS handler, tried first, finds
  // the COM header in its search and declines it without failing the call.
  const Bytes tos = forge::hex("601a 00000000 00000000 00000000 00000000 00000000 00000000 0000");
  std::copy(tos.begin(), tos.end(), packed.begin());
  Bytes restored;
  EXPECT_EQ(testing::unpackBytes(dir, packed, &restored), 0);
  EXPECT_EQ(restored, small);
}

// Every case reuses the same compressed data and varies only version, format and method. Versions
// 12, 7 and 255 are refused, methods 1 and 11 are unknown, and method 8 passes the header but
// fails decompression. Format 2 succeeds through the SYS handler and format 3 is not recognized.
TEST(DosHandler, HeaderVersionsMethodsAndFormats) {
  TempDir dir;
  const Bytes image = forge::sampleBytes(3000, 9);
  const Bytes compressed = forge::compress(2, image);
  const struct {
    int version;
    int format;
    int method;
    const char* report;
  } cases[] = {
      {12, 1, 2, "need a newer version of UPX"},
      {7, 1, 2, "I am not compatible with older versions of UPX"},
      {11, 1, 1, "unknown compression method"},
      {11, 1, 11, "unknown compression method"},
      {11, 1, 8, "InternalError: unknown decompression method"},
      {11, 2, 2, ""},  // a SYS header is taken by the SYS handler
      {11, 3, 2, "not packed by UPX"},
      {255, 1, 2, "cannot unpack UPX ;-)"},
  };
  for (const auto& c : cases) {
    forge::HeaderFields f = fieldsOf(image, compressed, c.version, c.format);
    f.method = c.method;
    const Bytes file = dosFile(f, compressed);
    const testing::Outcome out = testing::unpackReported(dir, file);
    // Dereferencing report tests whether it is empty: an empty report means success (0), and any
    // text means the failure code 20.
    EXPECT_EQ(out.result, *c.report ? 20 : 0) << c.version << "/" << c.method << out.report;
    EXPECT_NE(out.report.find(c.report), std::string::npos) << out.report;
    EXPECT_EQ(out.outputLeft, out.result == 0);
  }
}

// When c_len equals u_len, the header is refused. A u_len of 0xFFFF over real data breaks
// decompression. A c_len 10 bytes too long reaches 6 bytes past the four-byte tail and is reported
// as damage.
TEST(DosHandler, LengthsThatDoNotFitTheFileFail) {
  const Bytes image = forge::sampleBytes(3000, 9);
  const Bytes compressed = forge::compress(2, image);
  const struct {
    uint32_t u;
    uint32_t c;
    const char* report;
  } cases[] = {
      {3000, 3000, "header corrupted"},  // c_len not below u_len
      {0xFFFF, static_cast<uint32_t>(compressed.size()), "compressed data violation"},
      {3000, static_cast<uint32_t>(compressed.size()) + 10, "file damaged"},
  };
  for (const auto& c : cases) {
    forge::HeaderFields f = fieldsOf(image, compressed, 11, 1);
    f.u_len = c.u;
    f.c_len = c.c;
    f.u_adler = forge::adler32(image);
    testing::expectDamagedFailure(dosFile(f, compressed), c.report);
  }
}

}  // namespace
}  // namespace kestrelon::upx
