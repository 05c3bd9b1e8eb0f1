// TMT programs: forged packed files restore their stub chain, Adam header, image, relocations
// and overlay byte for byte; the walk over the stub chain follows each stub kind; damaged
// files end in 20 with no output left.
#include <gtest/gtest.h>

#include "exe_family_checks.h"
#include "test_support.h"
#include "tests/forge/tmt_forge.h"

namespace kestrelon::upx {
namespace {

using forge::Bytes;
using forge::TmtOptions;
using testing::expectDamagedFailure;
using testing::PutLe32;
using testing::TempDir;

// Relocations one apart (their words overlap), twice the same, and far apart.
const Bytes& adamProgram() {
  static const Bytes program = [] {
    forge::AdamSpec spec;
    spec.relocations = {4, 8, 100, 101, 200, 200, 260, 5000, 6000};
    spec.overlay = forge::sampleBytes(500, 6);
    return forge::makeAdamProgram(spec);
  }();
  return program;
}

// Pieces placed at their offsets, filler in between.
Bytes chainOf(std::initializer_list<std::pair<size_t, Bytes>> pieces) {
  Bytes out;
  for (const auto& [at, piece] : pieces) {
    if (out.size() < at) out.resize(at, 0xF4);
    out.resize(at);
    out.insert(out.end(), piece.begin(), piece.end());
  }
  return out;
}

Bytes withProgram(const Bytes& stubs) {
  Bytes file = stubs;
  file.insert(file.end(), adamProgram().begin(), adamProgram().end());
  return file;
}

TEST(TmtRoundTrip, EveryMethodFilterAndVersionRestoresTheOriginal) {
  const Bytes stub = forge::makeMzStub(1000);
  const Bytes original = withProgram(stub);
  testing::expectEveryVariantRestores(original, TmtOptions{}, [&](const TmtOptions& o) {
    return forge::packTmt(original, stub.size(), o);
  });
}

Bytes pmwHeader() {
  Bytes h(64 + 48, 0);
  std::copy_n("PMW1", 4, h.begin());
  PutLe32(h, 24, 64);  // records right behind the header
  PutLe32(h, 28, 2);   // two of them
  PutLe32(h, 36, 100);
  PutLe32(h, 64 + 4, 50);
  PutLe32(h, 64 + 24 + 4, 70);
  return h;
}

Bytes leHeader() {
  Bytes h(0x84, 0);
  h[0] = 'L';
  h[1] = 'E';
  PutLe32(h, 0x14, 3);      // pages
  PutLe32(h, 0x28, 0x100);  // page size
  PutLe32(h, 0x2C, 0x40);   // bytes on the last page
  PutLe32(h, 0x80, 1024);   // data pages, from the last MZ header
  return h;
}

TEST(TmtStubWalk, EachStubKindLeadsToTheAdamHeader) {
  struct Case {
    const char* label;
    Bytes stubs;
  };
  const Case cases[] = {
      {"no stub", {}},
      {"MZ sending the walk to 0x2000",
       chainOf({{0, forge::makeMzStub(600, 0x2000)}, {0x2000, {}}})},
      {"MZ then BW",
       chainOf({{0, forge::makeMzStub(600)}, {600, forge::makeBwStub(1024)}, {1624, {}}})},
      {"MZ then PMW1",
       chainOf({{0, forge::makeMzStub(512)}, {512, pmwHeader()}, {512 + 100 + 50 + 70, {}}})},
      {"MZ then LE",
       chainOf({{0, forge::makeMzStub(512)}, {512, leHeader()}, {1024 + 2 * 0x100 + 0x40, {}}})},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const Bytes original = withProgram(c.stubs);
    Bytes restored;
    ASSERT_EQ(testing::unpackBytes(dir, forge::packTmt(original, c.stubs.size()), &restored), 0)
        << c.label;
    EXPECT_TRUE(restored == original) << c.label;
  }
}

TEST(TmtStubWalk, TwentyStepsAtMost) {
  for (size_t stubs : {19u, 20u}) {
    Bytes chain;
    for (size_t i = 0; i < stubs; ++i) {
      const Bytes stub = forge::makeMzStub(600);
      chain.insert(chain.end(), stub.begin(), stub.end());
    }
    const Bytes packed = forge::packTmt(withProgram(chain), chain.size());
    TempDir dir;
    const testing::Outcome out = testing::unpackReported(dir, packed);
    if (stubs == 19) {
      EXPECT_EQ(out.result, 0) << out.report;
    } else {
      EXPECT_EQ(out.result, 20);
      EXPECT_NE(out.report.find("not packed by UPX"), std::string::npos) << out.report;
    }
  }
}

TEST(TmtHostile, DamagedImagesAndHeaders) {
  const testing::DamageCase cases[] = {
      {"image length beyond the data", 0, [](Bytes& d) { PutLe32(d, d.size() - 4, 0x7FFFFFF0); },
       "image length"},
      {"relocation beyond the image", 0,
       [](Bytes& d) {
         const size_t image = d.size() - (d[d.size() - 4] | d[d.size() - 3] << 8);
         d[image] = 0xFF;  // the first delta becomes 0xF0000 + the next word
       },
       "relocation position out of bounds"},
      {"stream without its end", 0,
       [](Bytes& d) {
         const size_t image = d.size() - (d[d.size() - 4] | d[d.size() - 3] << 8);
         std::fill(d.begin() + static_cast<long>(image), d.end() - 8, 1);
         d[image] = 4;  // positions 0, 1, 2, ... inside the image, and no end mark
       },
       "relocation stream damaged"},
      {"image too short for the filter", 0x11,
       [](Bytes& d) { PutLe32(d, d.size() - 4, static_cast<uint32_t>(d.size() - 3)); },
       "filter problem"},
  };
  const Bytes stub = forge::makeMzStub(700);
  for (const testing::DamageCase& c : cases) {
    TmtOptions o;
    o.filter = c.filter;
    o.editDecompressed = c.edit;
    expectDamagedFailure(forge::packTmt(withProgram(stub), stub.size(), o), c.message);
  }

  Bytes longImage = forge::packTmt(withProgram(stub), stub.size());
  PutLe32(longImage, stub.size() + 16, 0x7FFFFFF0);  // the packed image runs past the file's end
  expectDamagedFailure(longImage, "image beyond the end of the file");
}

}  // namespace
}  // namespace kestrelon::upx
