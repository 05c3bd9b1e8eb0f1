// Finding, reading and checking the pack header, on hand-assembled and forged bytes.
#include "Engine/Unpack/upx/pack_header.h"

#include <gtest/gtest.h>

#include "Engine/Unpack/upx/exceptions.h"
#include "tests/forge/forge.h"

namespace kestrelon::upx {
namespace {

using forge::Bytes;
using forge::hex;

// Returns "<no magic>" when fillPackHeader finds no header, the CantUnpackException text from
// filling or checking, or "" when both pass. The check gets the buffer from the header's own
// offset.
std::string failureOf(const Bytes& bytes) {
  PackHeader ph{};
  try {
    if (!ph.fillPackHeader(bytes.data(), static_cast<int>(bytes.size()))) return "<no magic>";
    ph.checkPackHeader(bytes.data() + ph.buf_offset,
                       static_cast<int>(bytes.size()) - ph.buf_offset);
  } catch (const CantUnpackException& e) {
    return e.what();
  }
  return "";
}

TEST(PackHeader, ReadsTheHandAssembledComHeader) {
  // The magic starts at offset 2, followed by version 0a, format 01, method 02 and level 08, then
  // both Adler values little-endian. The 16-bit lengths are 0x0100 and 0x0080, then filter 06 and
  // a zero checksum byte, 22 bytes in all.
  const Bytes bytes = hex("90 90 55 50 58 21 0a 01 02 08 11223344 55667788 0001 8000 06 00");
  Bytes fixed = bytes;
  // checksum of bytes 4..20 of the header: 0a+01+02+08+11+22+33+44+55+66+77+88+00+01+80+00+06
  unsigned sum = 0;
  // Starts at offset 2 + 4 and stops before the checksum byte itself.
  for (size_t i = 6; i < fixed.size() - 1; ++i) sum += fixed[i];
  fixed.back() = static_cast<uint8_t>(sum % 251);
  PackHeader ph{};
  ASSERT_TRUE(ph.fillPackHeader(fixed.data(), static_cast<int>(fixed.size())));
  EXPECT_EQ(ph.buf_offset, 2);
  EXPECT_EQ(ph.version, 10);
  EXPECT_EQ(ph.format, 1);
  EXPECT_EQ(ph.method, 2);
  EXPECT_EQ(ph.level, 8);
  EXPECT_EQ(ph.u_adler, 0x44332211u);
  EXPECT_EQ(ph.c_adler, 0x88776655u);
  EXPECT_EQ(ph.u_len, 0x100u);
  EXPECT_EQ(ph.c_len, 0x80u);
  EXPECT_EQ(ph.u_file_size, 0x100u);
  EXPECT_EQ(ph.filter, 6);
  EXPECT_EQ(ph.getPackHeaderSize(), 22);
  EXPECT_EQ(failureOf(fixed), "");
  // The unmended bytes keep checksum 00, which does not match the sum.
  EXPECT_EQ(failureOf(bytes), "header checksum error");
}

// Three leading bytes put the header at offset 3. Filter values exist only from version 10, and
// filter_cto only for formats 9 and above at version 10 or later. Every field must read back as
// the forge wrote it, and the sizes must agree.
TEST(PackHeader, LayoutsOfEveryFormatFamilyRoundTrip) {
  for (int format : {1, 2, 3, 7, 9, 10, 129}) {
    for (int version : {8, 9, 10, 11, 12}) {
      forge::HeaderFields f;
      f.version = version;
      f.format = format;
      f.method = 5;
      f.level = 9;
      f.u_len = 0x9876;
      f.c_len = 0x5432;
      f.u_adler = 0xA1B2C3D4;
      f.c_adler = 0x0F1E2D3C;
      f.u_file_size = format <= 2 ? 0x9876 : 0xABCDE;
      f.filter = version >= 10 ? 0x26 : 0;
      f.filter_cto = format >= 9 && version >= 10 ? 0x3F : 0;
      Bytes bytes = hex("00 11 22");
      const Bytes header = forge::packHeader(f);
      bytes.insert(bytes.end(), header.begin(), header.end());
      PackHeader ph{};
      ASSERT_TRUE(ph.fillPackHeader(bytes.data(), static_cast<int>(bytes.size())));
      const std::string where = std::to_string(version) + "/" + std::to_string(format);
      EXPECT_EQ(ph.getPackHeaderSize(), static_cast<int>(header.size())) << where;
      EXPECT_EQ(ph.u_len, f.u_len) << where;
      EXPECT_EQ(ph.c_len, f.c_len) << where;
      EXPECT_EQ(ph.u_adler, f.u_adler) << where;
      EXPECT_EQ(ph.c_adler, f.c_adler) << where;
      EXPECT_EQ(ph.u_file_size, f.u_file_size) << where;
      EXPECT_EQ(ph.filter, f.filter) << where;
      EXPECT_EQ(ph.filter_cto, f.filter_cto) << where;
      EXPECT_EQ(failureOf(bytes), "") << where;
    }
  }
}

// At version 9 the old flag makes format 1 read filter 6 and format 9 read 0x26, while level still
// reads 8.
TEST(PackHeader, OldFilterFlagGivesTheFormatsFilter) {
  for (const auto& [format, filter] : {std::pair{1, 6}, std::pair{9, 0x26}}) {
    forge::HeaderFields f;
    f.version = 9;
    f.format = format;
    f.level = 8;
    f.oldFilterFlag = true;
    const Bytes h = forge::packHeader(f);
    PackHeader ph{};
    ASSERT_TRUE(ph.fillPackHeader(h.data(), static_cast<int>(h.size())));
    EXPECT_EQ(ph.level, 8);
    EXPECT_EQ(ph.filter, filter);
  }
}

TEST(PackHeader, CutDamagedAndDoubledHeaders) {
  forge::HeaderFields f;
  f.version = 11;
  f.format = 9;
  f.u_len = 100;
  f.c_len = 50;
  const Bytes good = forge::packHeader(f);

  // The magic at offset 2 is followed by only three field bytes.
  EXPECT_EQ(failureOf(hex("00 00 55 50 58 21 0b 09 02")), "fillPackHeader: buffer to small");
  EXPECT_EQ(failureOf(Bytes(good.begin(), good.end() - 1)), "fillPackHeader: buffer to small");
  EXPECT_EQ(failureOf(hex("01 02 03")), "<no magic>");
  // A header older than version 4 counts 24 bytes, fewer than its layout's fields need.
  for (const char* format : {"03", "0a", "81"}) {
    // Formats 3, 0a and 81 each need more fields than a 24-byte old header holds.
    const Bytes old =
        hex(std::string("55505821 03") + format + "02 08 00000000 00000000 00000000 00000000");
    ASSERT_EQ(old.size(), 24u);
    EXPECT_EQ(failureOf(old), "fillPackHeader: buffer to small") << format;
  }

  Bytes flipped = good;
  flipped[20] ^= 0x01;  // a bit of c_len
  EXPECT_EQ(failureOf(flipped), "header checksum error");
  f.version = 9;
  Bytes old = forge::packHeader(f);
  old[20] ^= 0x01;
  // The same bit flip passes at version 9, which is never checksummed.
  EXPECT_EQ(failureOf(old), "");  // no checksum before version 10

  Bytes v255 = good;
  v255[4] = 0xFF;
  // A version byte of 0xFF is refused with this message.
  EXPECT_EQ(failureOf(v255), "cannot unpack UPX ;-)");

  Bytes twice = good;
  twice.insert(twice.end(), good.begin(), good.end());
  // With two headers in one buffer, the first, at offset 0 with method 2, is the one read.
  twice[good.size() + 6] = 7;  // the second header says method 7
  PackHeader ph{};
  ASSERT_TRUE(ph.fillPackHeader(twice.data(), static_cast<int>(twice.size())));
  EXPECT_EQ(ph.buf_offset, 0);
  EXPECT_EQ(ph.method, 2);
}

}  // namespace
}  // namespace kestrelon::upx
