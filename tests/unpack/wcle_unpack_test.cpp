// Watcom LE: forged packed programs restore their originals byte for byte, across header
// versions, methods and filters; damaged packed files end in 20 with no output left.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "Engine/Unpack/upx/p_wcle.h"
#include "test_support.h"
#include "tests/forge/wcle_forge.h"
#include "wcle_fixtures.h"

namespace kestrelon::upx {
namespace {

using forge::Bytes;
using testing::GetLe32;
using testing::PutLe32;
using testing::TempDir;

// Filter and cto default to 0, so most cases need only a version and a method.
forge::WcleOptions options(int version, int method, int filter = 0, uint8_t cto = 0) {
  forge::WcleOptions o;
  o.version = version;
  o.method = method;
  o.filter = filter;
  o.cto = cto;
  return o;
}

TEST(WcleRoundTrip, EveryVersionMethodAndFilter) {
  TempDir dir;
  const struct {
    int filter;
    uint8_t cto;
  } filters[] = {{0, 0}, {0x11, 0}, {0x16, 0}, {0x24, 0x3A}, {0x26, 0x7E}};
  for (int version = 8; version <= 12; ++version) {
    for (int method = 2; method <= 7; ++method) {
      // (version + method) % 5 rotates through the filters, so every filter gets used. For
      // example, version 8 with method 2 gives index 0 and no filter; version 9 with method 2
      // gives index 1, filter 0x11, which the next line turns into 0x26.
      const auto& f = filters[(version + method) % std::size(filters)];
      // Headers below version 10 know only the flag that means filter 0x26.
      const int filter = version < 10 && f.filter != 0 ? 0x26 : f.filter;
      forge::LeProgram program = forge::sampleLeProgram(static_cast<uint32_t>(method), filter != 0);
      program.autoDataObject = 2;
      // Even methods pack without an overlay, so both layouts are covered.
      if (method % 2 == 0) program.overlay.clear();
      const Bytes packed = forge::packWcle(program, options(version, method, filter, f.cto));
      const testing::Outcome o = testing::unpackReported(dir, packed);
      ASSERT_EQ(o.result, 0) << version << "/" << method << ": " << o.report;
      EXPECT_TRUE(o.restored == testing::expectedWcleRestore(program, version))
          << version << "/" << method;
    }
  }
}

TEST(WcleRoundTrip, TheCallTrickByteComesFromTheTrailerBelowVersion11) {
  TempDir dir;
  const forge::LeProgram program = forge::sampleLeProgram(7);
  for (int version : {10, 11}) {
    forge::WcleOptions o = options(version, 2, 0x26, 0x3A);
    o.headerCto = 0x77;  // a different byte in the header
    const testing::Outcome out = testing::unpackReported(dir, forge::packWcle(program, o));
    // At version 10 the trailer's 0x3A must win over the header's 0x77. At 11 the header byte is
    // used, so the run either fails or restores different bytes.
    if (version == 10) {
      ASSERT_EQ(out.result, 0) << out.report;
      EXPECT_TRUE(out.restored == testing::expectedWcleRestore(program, version));
    } else {
      EXPECT_TRUE(out.result == 20 ||
                  out.restored != testing::expectedWcleRestore(program, version));
    }
  }
}

TEST(WcleRoundTrip, StubsInFrontAndFixupLayouts) {
  TempDir dir;
  auto extender = [](bool tippach) {
    // A DOS extender bound in front, stepped over by its size: two pages of 512 bytes.
    Bytes stub(0x400, 0xCC);
    std::fill_n(stub.begin(), 0x40, 0);
    stub[0] = 'M';
    stub[1] = 'Z';
    stub[4] = 0x02;
    stub[0x18] = tippach ? 0x40 : 0x1C;
    if (tippach) std::copy_n("TIPPACH", 7, stub.begin() + 0x19);
    const Bytes dos = forge::leDosStub(0x80);
    stub.insert(stub.end(), dos.begin(), dos.end());
    return stub;
  };
  const struct {
    const char* what;
    std::function<void(forge::LeProgram&)> change;
  } cases[] = {
      {"bound extender",
       [&](forge::LeProgram& p) { p.stub = extender(false), p.exeStart = 0x400; }},
      {"extender marked TIPPACH",
       [&](forge::LeProgram& p) { p.stub = extender(true), p.exeStart = 0x400; }},
      {"no names", [](forge::LeProgram& p) { p.nonResidentNames.clear(), p.residentNames = {0}; }},
      {"page-crossing fixup and nothing else on the next page",
       [](forge::LeProgram& p) {
         // 0x1FFD plus the 4 bytes of an Offset32 reaches 0x2001, so the first fixup crosses the
         // boundary at 0x2000.
         p.fixups = {{forge::LeFixupKind::Offset32, 1, 0x1FFD, 2, 0x10},
                     {forge::LeFixupKind::Offset32, 2, 4, 1, 8}};
       }},
      {"no fixups", [](forge::LeProgram& p) { p.fixups.clear(); }},
      {"one object",
       [](forge::LeProgram& p) {
         p.objects.resize(1);
         p.objects[0].data.back() = 1;
         // Every reference that named a later object now names object 1, the only one left.
         p.espObject = 1;
         p.fixups = {{forge::LeFixupKind::Offset32, 1, 0x20, 1, 0x100}};
         p.entries = {forge::LeBundle{3, 0, 1, {{1, 0x10}}}};
       }},
  };
  for (const auto& c : cases) {
    forge::LeProgram program = forge::sampleLeProgram(5);
    c.change(program);
    const testing::Outcome o =
        testing::unpackReported(dir, forge::packWcle(program, options(12, 2)));
    ASSERT_EQ(o.result, 0) << c.what << ": " << o.report;
    // Version 12 keeps the automatic data object, so the expected file is the plain build.
    EXPECT_TRUE(o.restored == forge::buildLe(program)) << c.what;
  }
}

TEST(WcleHandler, ObjectOfAddressPicksTheLastObjectAtOrBelow) {
  // Three 24-byte entries. Setting byte 21 of an entry to 0x10 or 0x30 makes its little-endian
  // word at 20 equal 0x1000 or 0x3000, and object 1 stays at 0.
  std::vector<uint8_t> objects(3 * 24, 0);
  objects[20 + 24 + 1] = 0x10;  // object 2 at 0x1000
  objects[20 + 48 + 1] = 0x30;  // object 3 at 0x3000
  // An address equal to a base is offset 0 in that object. 0xFFF lies below object 2, so it stays
  // in object 1. 0x3456 is 0x456 past object 3's 0x3000.
  EXPECT_EQ(PackWcle::objectOfAddress(objects, 3, 0x1000).object, 2u);
  EXPECT_EQ(PackWcle::objectOfAddress(objects, 3, 0x1000).offset, 0u);
  EXPECT_EQ(PackWcle::objectOfAddress(objects, 3, 0xFFF).object, 1u);
  EXPECT_EQ(PackWcle::objectOfAddress(objects, 3, 0xFFF).offset, 0xFFFu);
  EXPECT_EQ(PackWcle::objectOfAddress(objects, 3, 0x3456).object, 3u);
  EXPECT_EQ(PackWcle::objectOfAddress(objects, 3, 0x3456).offset, 0x456u);
}

// Offsets of the packed file's LE header fields, counted from the LE header.
size_t leHeader(const Bytes& packed) { return GetLe32(packed, 0x3C); }

TEST(WcleHostile, DamagedPackedFilesFailWithTheirReasons) {
  using Edit = std::function<void(Bytes&)>;
  using BlockEdit = std::function<void(Bytes&)>;
  auto field = [](size_t offset, uint32_t value) -> Edit {
    // The LE header is found through the new-header offset at 0x3C, so edits follow the header
    // wherever the stub puts it.
    return [=](Bytes& b) { PutLe32(b, leHeader(b) + offset, value); };
  };
  const forge::LeProgram program = forge::sampleLeProgram(9);
  const size_t n = program.objects.size();
  // k.size() - tableStart + 16 is therefore byte 16 of the first object's entry.
  const size_t tableStart = 13 + 24 * n;  // counted back from the block's end (version 12)
  const struct {
    const char* what;
    Edit edit;
    BlockEdit blockEdit;
    const char* report;
  } cases[] = {
      {"PMW1 behind the stub",
       [](Bytes& b) { std::copy_n("PMW1", 4, b.begin() + leHeader(b)); },
       {},
       "already packed with PMWLITE"},
      {"page size 0", field(0x28, 0), {}, "bad page size"},
      {"page size not a power of two", field(0x28, 3000), {}, "bad page size"},
      {"page count of the objects", field(0x14, 5), {}, "bad page number"},
      {"page map flags 0x80",
       [](Bytes& b) { b[leHeader(b) + GetLe32(b, leHeader(b) + 0x48) + 3] = 0x80; },
       {},
       "unexpected value in page map table"},
      {"entry bundle of type 1",
       [](Bytes& b) { b[leHeader(b) + GetLe32(b, leHeader(b) + 0x5C) + 3] = 1; },
       {},
       "unsupported bundle type in entry table"},
      {"entry bundle of object 2",
       [](Bytes& b) { b[leHeader(b) + GetLe32(b, leHeader(b) + 0x5C) + 4] = 2; },
       {},
       "corrupted entry found"},
      {"entry table without its end",
       [](Bytes& b) {
         // The byte just before the table at header offset 0x68 becomes 3, so the entry table no
         // longer ends where the header says; no report text is required.
         const size_t at = leHeader(b) + GetLe32(b, leHeader(b) + 0x68) - 1;
         b[at] = 3;
       },
       {},
       ""},
      {"non-resident names beyond the file", field(0x8C, 0x7FFFFFFF), {}, "outside the file"},
      {"bytes on the last page beyond the page size", field(0x2C, 0x1001), {}, ""},
      {"object count 0 in the trailer", {}, [](Bytes& k) { k.back() = 0; }, "trailer damaged"},
      {"image length beyond the block",
       {},
       [](Bytes& k) { PutLe32(k, k.size() - 5, 0xFFFFFF00); },
       "trailer damaged"},
      {"32-bit fixup outside the image",
       {},
       [](Bytes& k) { k[GetLe32(k, k.size() - 5)] = 0xFF; },
       "relocation position out of bounds"},
      {"selector list without its end",
       {},
       [&](Bytes& k) {
         const uint32_t image = GetLe32(k, k.size() - 5);
         // Every byte from that offset to the block's end becomes 1, so no zero byte remains to
         // end a list.
         std::fill(k.begin() + image, k.end(), 0x01);
       },
       ""},
      {"code object pages beyond the block",
       {},
       [&](Bytes& k) { PutLe32(k, k.size() - tableStart + 16, 0x10000); },
       "out of bounds"},
  };
  for (const auto& c : cases) {
    // Cases that edit the block are packed with filter 0x11; header edits are packed with no
    // filter.
    forge::WcleOptions o = options(12, 2, c.blockEdit ? 0x11 : 0);
    o.editBlock = c.blockEdit;
    Bytes packed = forge::packWcle(program, o);
    // Header edits are applied to the finished packed file, while block edits run inside packWcle
    // before compression.
    if (c.edit) c.edit(packed);
    testing::expectDamagedFailure(packed, c.report, c.what);
  }
}

// The block's checksums keep the generic mutation run out of the fixup lists and the trailer;
// here the damage is done before compression, so it reaches them.
TEST(WcleHostile, DamagedBlocksEndIn0Or20AndLeaveNoOutputAfterAFailure) {
  TempDir dir;
  const forge::LeProgram program = forge::sampleLeProgram(11);
  // The fixed seed makes every run mutate the same bytes, so a failing run can be replayed.
  std::mt19937 rng(0x1e);
  static const uint32_t boundary[] = {0,      1,      0xC3,       0xFF,       0xFFF,
                                      0x1000, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFFC};
  int failures = 0;
  constexpr int MutationRuns = 80;
  for (int run = 0; run < MutationRuns; ++run) {
    // run % 5 steps through versions 8 to 12, and every third run is left without a filter.
    forge::WcleOptions o = options(8 + run % 5, 2, run % 3 == 0 ? 0 : 0x26, 0x7E);
    if (o.version < 10 && o.filter != 0) o.cto = 0;
    o.editBlock = [&](Bytes& k) {
      const uint32_t image = GetLe32(k, k.size() - 5);
      // tail spans the fixup lists and the trailer, so each edit lands there and never in the
      // image.
      const size_t tail = k.size() - image;  // fixup lists and trailer
      // The bound is drawn again on each check: the first pass always runs, the second runs if the
      // draw is at least 1, the third only on 2, so each run makes one to three edits.
      for (int e = 0; e < 1 + static_cast<int>(rng() % 3); ++e) {
        const size_t at = image + rng() % tail;
        if (rng() & 1) {
          k[at] = static_cast<uint8_t>(rng());
        } else {
          const uint32_t v = boundary[rng() % std::size(boundary)];
          // Words are written little-endian and cut at the block's end, so a word that starts in
          // the last three bytes is only partly written.
          for (size_t i = 0; i < 4 && at + i < k.size(); ++i)
            k[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
      }
    };
    Bytes packed;
    try {
      packed = forge::packWcle(program, o);
    } catch (const std::invalid_argument&) {
      continue;  // a cto the program's calls rule out
    }
    int result = -1;
    // Standard error is swallowed; only the result and the output file are checked.
    testing::captureStderr([&] { result = testing::unpackBytes(dir, packed); });
    ASSERT_TRUE(result == 0 || result == 20) << run;
    if (result == 20) {
      ++failures;
      // Any failure must leave no output file, whatever damage caused it.
      ASSERT_FALSE(testing::exists(dir.path("UNPACK.$$$"))) << run;
    }
  }
  EXPECT_GT(failures,
            MutationRuns / 8);  // many changes (object flags, selector kinds) are harmless
}

TEST(WcleHostile, AnLeFileWithoutPackHeaderIsNotPacked) {
  TempDir dir;
  const testing::Outcome o =
      testing::unpackReported(dir, forge::buildLe(forge::sampleLeProgram(3)));
  // A plain build with no pack data must fail with 20 and report that it was not packed.
  EXPECT_EQ(o.result, 20);
  EXPECT_NE(o.report.find("not packed by UPX"), std::string::npos) << o.report;
}

}  // namespace
}  // namespace kestrelon::upx
