// DOS MZ programs: forged packed files restore their generated originals byte for byte, the
// rebuilt header follows the packed trailer, and damaged files end in 20 with no output left.
#include <gtest/gtest.h>

#include "Engine/Unpack/upx/exceptions.h"
#include "Engine/Unpack/upx/options.h"
#include "Engine/Unpack/upx/p_exe.h"
#include "exe_family_checks.h"
#include "test_support.h"
#include "tests/forge/exe_forge.h"

namespace kestrelon::upx {
namespace {

using forge::Bytes;
using forge::ExeOptions;
using forge::MzProgramSpec;
using testing::TempDir;

using testing::GetLe16;
using testing::PutLe16;

// Relocations in three overlapping segments, with gaps that need skip codes, a step back to an
// earlier segment and one far from the calls before it.
std::vector<forge::MzRelocation> spreadRelocations() {
  return {{0x0010, 0x0000}, {0x0020, 0x0000}, {0x0200, 0x0000}, {0x0640, 0x0000}, {0x0008, 0x0040},
          {0x0100, 0x0040}, {0x0030, 0x0041}, {0x0050, 0x0000}, {0x1400, 0x0000}};
}

// Builds an MZ original from the given relocations, image length and overlay; by default the image
// is 6000 bytes with no overlay.
Bytes programWith(std::vector<forge::MzRelocation> relocations, size_t imageLength = 6000,
                  Bytes overlay = {}) {
  MzProgramSpec spec;
  spec.imageLength = imageLength;
  spec.relocations = std::move(relocations);
  spec.overlay = std::move(overlay);
  return forge::makeMzProgram(spec);
}

// A fresh folder is used for each call. EXPECT rather than ASSERT lets a failed unpack hand back
// whatever restored holds, so the caller's comparison fails as well.
Bytes restore(const Bytes& packed) {
  TempDir dir;
  Bytes restored;
  EXPECT_EQ(testing::unpackBytes(dir, packed, &restored), 0);
  return restored;
}

// This packs 6 methods × 2 formats × 5 trailers, 60 files in all. Even methods use header version
// 10 and odd ones 11, and the far-call search is off only with trailer 0x24.
TEST(ExeRoundTrip, EveryMethodFormatAndTrailerRestoresTheOriginal) {
  const Bytes original = programWith(spreadRelocations(), 6000, forge::sampleBytes(700, 9));
  TempDir dir;
  for (int method = 2; method <= 7; ++method) {
    for (int format : {3, 7}) {
      for (uint8_t trailer :
           {uint8_t{0x00}, uint8_t{0x02}, uint8_t{0x3E}, uint8_t{0x24}, uint8_t{0x1A}}) {
        ExeOptions o;
        o.method = method;
        o.format = format;
        o.trailer = trailer;
        o.version = method % 2 == 0 ? 10 : 11;
        o.farCallSearch = trailer != 0x24;
        Bytes restored;
        ASSERT_EQ(testing::unpackBytes(dir, forge::packExe(original, o), &restored), 0)
            << method << "/" << format << "/" << int{trailer};
        EXPECT_TRUE(restored == original) << method << "/" << format << "/" << int{trailer};
      }
    }
  }
}

TEST(ExeRoundTrip, ZmSignatureAndEmptyRelocationStream) {
  // Without relocations the original exercises zmSignature and then the explicit empty stream,
  // with nothing else in the way.
  const Bytes original = programWith({}, 3000);
  ExeOptions o;
  o.zmSignature = true;
  EXPECT_TRUE(restore(forge::packExe(original, o)) == original);
  o.noRelocationFlag = false;  // stream with a stop count of 0
  EXPECT_TRUE(restore(forge::packExe(original, o)) == original);
}

// In the MZ header, offset 6 is the relocation count and offset 8 the header size in 16-byte
// paragraphs. Two paragraphs are 32 bytes, so everything from byte 32 on must equal the
// decompressed data.
TEST(ExeHeader, NoRelocationsGiveTwoParagraphsAndTheWholeDecompressedImage) {
  const Bytes original = programWith({}, 3000);
  forge::ExeLayout layout;
  const Bytes restored = restore(forge::packExe(original, {}, &layout));
  EXPECT_EQ(GetLe16(restored, 6), 0u);
  EXPECT_EQ(GetLe16(restored, 8), 2u);
  EXPECT_TRUE(Bytes(restored.begin() + 32, restored.end()) == layout.decompressed);
}

// Five entries of 4 bytes take bytes 32 to 51, and the header is rounded up to 64 bytes, which is
// 4 paragraphs. Offset 24 holds the table's start, 0x20, and bytes 52 to 63 must be zero.
TEST(ExeHeader, FiveRelocationsArePaddedToEightEntries) {
  const Bytes restored =
      restore(forge::packExe(programWith({{0x10, 0}, {0x20, 0}, {0x30, 0}, {0x40, 0}, {0x50, 0}})));
  EXPECT_EQ(GetLe16(restored, 6), 5u);
  EXPECT_EQ(GetLe16(restored, 8), 4u);
  EXPECT_EQ(GetLe16(restored, 24), 0x20u);
  for (size_t at = 32 + 5 * 4; at < 64; ++at) EXPECT_EQ(restored[at], 0) << at;
}

TEST(ExeHeader, OutputLengthOnAPageBoundary) {
  // Offset 2 holds the bytes in the last page and offset 4 the page count. 1024 bytes are 2 full
  // pages with 0 in the last, while 1025 bytes need 3 pages with 1 byte in the last. The image is
  // length - 32 because the header without relocations takes 32 bytes.
  for (auto [length, lastPage, pages] : {std::tuple{1024u, 0u, 2u}, std::tuple{1025u, 1u, 3u}}) {
    const Bytes restored = restore(forge::packExe(programWith({}, length - 32)));
    ASSERT_EQ(restored.size(), length);
    EXPECT_EQ(GetLe16(restored, 2), lastPage);
    EXPECT_EQ(GetLe16(restored, 4), pages);
  }
}

TEST(ExeHeader, StartUpValuesComeFromTheTrailerOrThePackedHeader) {
  MzProgramSpec spec;
  spec.ip = 0x1234;
  spec.cs = 0x0056;
  spec.ss = 0x0789;
  spec.sp = 0xFFFE;
  spec.minParagraphs = 0x0011;
  spec.maxParagraphs = 0x2222;
  const Bytes original = forge::makeMzProgram(spec);
  for (uint8_t trailer : {uint8_t{0x00}, uint8_t{0x3E}}) {
    ExeOptions o;
    o.trailer = trailer;
    forge::ExeLayout layout;
    const Bytes packed = forge::packExe(original, o, &layout);
    // The flag byte of the packed file holds the trailer with bit 0 set.
    EXPECT_EQ(packed[layout.flagByte], trailer | 0x01);
    if (trailer == 0x3E) {  // ascending: IP/CS, SS, SP, minimum, maximum
      // With trailer 0x3E the start-up values sit in the 12 bytes in front of the flag byte.
      // Offsets t + 6 and t + 8, SP and the minimum, are not checked here.
      const size_t t = layout.flagByte - 12;
      EXPECT_EQ(GetLe16(packed, t), 0x1234u);
      EXPECT_EQ(GetLe16(packed, t + 2), 0x56u);
      EXPECT_EQ(GetLe16(packed, t + 4), 0x789u);
      EXPECT_EQ(GetLe16(packed, t + 10), 0x2222u);
    } else {
      // With trailer 0x00 the IP is read from offset 28 of the packed file's own header.
      EXPECT_EQ(GetLe16(packed, 28), 0x1234u);
    }
    const Bytes restored = restore(packed);
    // The restored header uses the MZ offsets: 20 for IP, 22 for CS, 14 for SS, 16 for SP, 10 for
    // the minimum and 12 for the maximum.
    EXPECT_EQ(GetLe16(restored, 20), 0x1234u);
    EXPECT_EQ(GetLe16(restored, 22), 0x56u);
    EXPECT_EQ(GetLe16(restored, 14), 0x789u);
    EXPECT_EQ(GetLe16(restored, 16), 0xFFFEu);
    EXPECT_EQ(GetLe16(restored, 10), 0x11u);
    EXPECT_EQ(GetLe16(restored, 12), 0x2222u);
  }
}

TEST(ExeRoundTrip, OverlayIsCopiedAndAnnounced) {
  const Bytes overlay = forge::sampleBytes(700, 4);
  const Bytes original = programWith({{0x40, 0}}, 2000, overlay);
  TempDir dir;
  // The first call of the process resets the options, so it runs before infoMode is set.
  ASSERT_EQ(testing::unpackBytes(dir, forge::packExe(original)), 0);
  // opt is shared by the whole process, so infoMode is saved and put back after the capture.
  const int saved = opt->infoMode;
  opt->infoMode = 1;
  Bytes restored;
  const std::string shown = testing::captureStdout(
      [&] { EXPECT_EQ(testing::unpackBytes(dir, forge::packExe(original), &restored), 0); });
  opt->infoMode = saved;
  EXPECT_TRUE(restored == original);
  EXPECT_TRUE(Bytes(restored.end() - 700, restored.end()) == overlay);
  EXPECT_NE(shown.find("Found overlay: 700 bytes"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Copying overlay: 700 bytes"), std::string::npos) << shown;
}

// The decoder on streams written by hand.
TEST(ExeRelocationStream, HandWrittenStreams) {
  // Filling the image with 0x90 leaves no 0x9A apart from the three placed below, so the far-call
  // search has only those calls to find.
  Bytes image(0x300, 0x90);
  image[0x100] = 0x9A;  // far call to segment 0x0005 (within the limit 0x0010)
  image[0x103] = 0x05;
  image[0x104] = 0x00;
  image[0x200] = 0x9A;  // far call to segment 0x0100: beyond the limit, skipped by code 0
  image[0x203] = 0x00;
  image[0x204] = 0x01;
  // The third call goes to segment 0x0007, which is within the limit.
  image[0x280] = 0x9A;
  image[0x283] = 0x07;
  image[0x284] = 0x00;
  struct Case {
    const char* label;
    Bytes stream;
    std::vector<std::pair<uint16_t, uint16_t>> expected;
  };
  // Each case pairs a stream with the offset and segment pairs the decoder must return. In the
  // far-call search case, 0x103 and 0x283 are where the segment words of the calls at 0x100 and
  // 0x280 lie, and the call at 0x200 is not in the result.
  const Case cases[] = {
      {"stop count 0", forge::hex("00 00 10 00"), {}},
      {"offset steps",
       forge::hex("01 00 10 00  04 00 02 00  05 ff 01"),
       {{4, 2}, {9, 2}, {264, 2}}},
      {"far-call search",
       forge::hex("01 00 10 00  00 00 00 00  00 00 01"),
       {{0, 0}, {0x103, 0}, {0x283, 0}}},
      {"skip past the segment ends the group",
       forge::hex("01 00 10 00  00 ff 00 00  02 01  10 00 01 00  01"),
       {{0xFF00, 0}, {0xFF02, 0}, {0x10, 1}}},
  };
  for (const Case& c : cases) {
    // The decoder takes the image with its length and the stream as a begin and end pointer, and
    // returns entries holding an offset and a segment.
    const auto got = PackExe::decodeExeRelocations(image.data(), image.size(), c.stream.data(),
                                                   c.stream.data() + c.stream.size());
    ASSERT_EQ(got.size(), c.expected.size()) << c.label;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].offset, c.expected[i].first) << c.label << " " << i;
      EXPECT_EQ(got[i].segment, c.expected[i].second) << c.label << " " << i;
    }
  }
}

// The image holds a single 0x9A, at 0x10, for the far-call search. Each of the four streams must
// end in CantUnpackException.
TEST(ExeRelocationStream, DamagedStreamsFail) {
  Bytes image(0x100, 0x90);
  image[0x10] = 0x9A;
  Bytes manyEntries = forge::hex("01 00 00 00  00 00 00 00");
  for (int i = 0; i < 0x6000; ++i) manyEntries.push_back(2);  // 24,577 entries with the header's
  for (const Bytes& stream : {forge::hex("01 00"), forge::hex("01 00 10 00  00 00 00 00  02"),
                              forge::hex("01 00 10 00  00 00 00 00  00"), manyEntries}) {
    EXPECT_THROW(PackExe::decodeExeRelocations(image.data(), image.size(), stream.data(),
                                               stream.data() + stream.size()),
                 CantUnpackException);
  }
}

using testing::expectDamagedFailure;

// Header versions 8 and 9 still restore in the DJGPP variants, but an EXE packed with them is
// refused.
TEST(ExeHostile, OldHeaderVersionsAreRefused) {
  ExeOptions o;
  for (int version : {8, 9}) {
    o.version = version;
    expectDamagedFailure(forge::packExe(programWith({}), o),
                         "I am not compatible with older versions of UPX");
  }
}

TEST(ExeHostile, BrokenMzHeadersEndTheSearch) {
  // A COM handler would take this file; the MZ checks end the unpack first.
  forge::DosOptions com;
  Bytes file = forge::packCom(forge::sampleBytes(3000, 3), com);
  // The page fields give 20 bytes in the last page with a page count of 0.
  file[0] = 'M';
  file[1] = 'Z';
  PutLe16(file, 2, 20);
  PutLe16(file, 4, 0);
  expectDamagedFailure(file, "illegal exe header");

  const Bytes packed = forge::packExe(programWith({}));
  Bytes longer = packed;
  PutLe16(longer, 4, GetLe16(packed, 4) + 1);  // program runs past the end of the file
  expectDamagedFailure(longer, "exe header corrupted");
  Bytes headerOnly = packed;
  PutLe16(headerOnly, 8, 0xFFFF);  // header larger than the program
  expectDamagedFailure(headerOnly, "exe header corrupted");
  Bytes noPages = packed;
  PutLe16(noPages, 2, 100);  // 100 bytes in a last page that is not counted
  PutLe16(noPages, 4, 0);
  expectDamagedFailure(noPages, "exe header corrupted");
}

TEST(ExeHostile, DamagedLoadImagesAndStreams) {
  forge::ExeLayout layout;
  const Bytes original = programWith(spreadRelocations());
  const Bytes packed = forge::packExe(original, {}, &layout);

  Bytes cut = packed;  // the load image ends inside the compressed data
  // The page fields are rewritten for a load image of header + 200 bytes. For example, a 232-byte
  // image gives 232 bytes in the last page and 1 page.
  const size_t shorter = layout.header + 200;
  PutLe16(cut, 2, shorter % 512);
  PutLe16(cut, 4, (shorter + 511) / 512);
  expectDamagedFailure(cut, "file damaged");

  // The edit works on the decompressed bytes before they are compressed. It is handed the image
  // length so that it can reach the bytes past the image.
  auto packedWith = [&](void (*edit)(Bytes&, size_t)) {
    ExeOptions o;
    const size_t imageLength = layout.imageLength;
    o.editDecompressed = [edit, imageLength](Bytes& d) { edit(d, imageLength); };
    return forge::packExe(original, o);
  };
  expectDamagedFailure(packedWith([](Bytes& d, size_t) { PutLe16(d, d.size() - 2, 0xFFFF); }),
                       "relocation stream damaged");  // stream longer than the data
  expectDamagedFailure(packedWith([](Bytes& d, size_t) { PutLe16(d, d.size() - 2, 3); }),
                       "relocation stream damaged");  // stream cut short
  expectDamagedFailure(packedWith([](Bytes& d, size_t image) {
                         // Every 0x9A in the image is turned into 0x90, so the search entry has no
                         // call to land on.
                         d[image + 4 + 4] = 0;  // far-call search that finds nothing
                         for (size_t i = 0; i < image; ++i)
                           if (d[i] == 0x9A) d[i] = 0x90;
                       }),
                       "relocation stream damaged");
}

}  // namespace
}  // namespace kestrelon::upx
