// DJGPP COFF programs: forged packed files restore their stub, COFF image and Allegro data
// file byte for byte; a stub-less image gets the built-in stub; damaged files end in 20.
#include <gtest/gtest.h>

#include "Engine/Unpack/upx/options.h"
#include "exe_family_checks.h"
#include "fixtures.h"
#include "test_support.h"
#include "tests/forge/djgpp_forge.h"

namespace kestrelon::upx {
namespace {

using forge::Bytes;
using forge::DjgppOptions;
using testing::TempDir;

Bytes concat(std::initializer_list<const Bytes*> parts) {
  Bytes out;
  for (const Bytes* p : parts) out.insert(out.end(), p->begin(), p->end());
  return out;
}

const Bytes& coff() {
  static const Bytes image = forge::makeCoffImage({});
  return image;
}

const Bytes& stub() {
  static const Bytes bytes = forge::makeGo32Stub(3, 100);
  return bytes;
}

TEST(DjgppRoundTrip, EveryMethodFilterAndVersionRestoresTheOriginal) {
  DjgppOptions base;
  base.stub = stub();
  testing::expectEveryVariantRestores(concat({&stub(), &coff()}), base, [](const DjgppOptions& o) {
    return forge::packDjgpp(coff(), o);
  });
}

TEST(DjgppRoundTrip, TheStubEndsWhereItsMzHeaderSays) {
  // 3 pages and 100 bytes in the last one: the image begins at 100 + 1,536 - 512.
  EXPECT_EQ(stub().size(), 1124u);
  for (const auto& [pages, lastPage] : {std::pair<uint16_t, uint16_t>{3, 100}, {2, 0}, {5, 511}}) {
    DjgppOptions o;
    o.stub = forge::makeGo32Stub(pages, lastPage);
    Bytes restored;
    TempDir dir;
    ASSERT_EQ(testing::unpackBytes(dir, forge::packDjgpp(coff(), o), &restored), 0) << pages;
    EXPECT_TRUE(restored == concat({&o.stub, &coff()})) << pages;
  }
}

TEST(DjgppRoundTrip, AnImageWithoutStubGetsTheBuiltInOne) {
  TempDir dir;
  const Bytes packed = forge::packDjgpp(coff());
  ASSERT_EQ(testing::unpackBytes(dir, packed), 0);  // the first call resets the options
  const int saved = opt->infoMode;
  opt->infoMode = 1;
  Bytes restored;
  const std::string shown =
      testing::captureStdout([&] { EXPECT_EQ(testing::unpackBytes(dir, packed, &restored), 0); });
  opt->infoMode = saved;
  EXPECT_NE(shown.find("Adding stub: 2048 bytes"), std::string::npos) << shown;
  ASSERT_EQ(restored.size(), 2048 + coff().size());
  EXPECT_TRUE(Bytes(restored.begin() + 2048, restored.end()) == coff());
  // The stub is one the unpacker itself takes: packed again behind it, the image comes back.
  DjgppOptions again;
  again.stub.assign(restored.begin(), restored.begin() + 2048);
  Bytes twice;
  ASSERT_EQ(testing::unpackBytes(dir, forge::packDjgpp(coff(), again), &twice), 0);
  EXPECT_TRUE(twice == restored);
}

TEST(DjgppRoundTrip, AllegroDataFileIsAppended) {
  const Bytes data = forge::makeAllegroDataFile(4096, 8);
  ASSERT_EQ(Bytes(data.end() - 4, data.end()), forge::hex("00 00 10 00"));
  DjgppOptions o;
  o.stub = stub();
  o.allegro = data;
  TempDir dir;
  Bytes restored;
  ASSERT_EQ(testing::unpackBytes(dir, forge::packDjgpp(coff(), o), &restored), 0);
  EXPECT_TRUE(restored == concat({&stub(), &coff(), &data}));

  // A length reaching in front of the file's start is no data file.
  o.allegro = forge::hex("73 6c 68 2b 7f 00 00 00");
  ASSERT_EQ(testing::unpackBytes(dir, forge::packDjgpp(coff(), o), &restored), 0);
  EXPECT_TRUE(restored == concat({&stub(), &coff()}));
}

using testing::expectDamagedFailure;

TEST(DjgppHostile, StubsAndHeadersThatAreNotDjgpp) {
  DjgppOptions o;
  o.stub = stub();
  const Bytes packed = forge::packDjgpp(coff(), o);

  Bytes unmarked = packed;
  unmarked[512] = 'G';
  expectDamagedFailure(unmarked, "not packed by UPX");

  Bytes symlink(packed.begin(), packed.begin() + static_cast<long>(stub().size()) + 100);
  expectDamagedFailure(symlink, "skipping djgpp symlink");

  Bytes dlm = packed;  // no sections: the first word points back into the stub, at "DLMF"
  dlm[stub().size() + 2] = dlm[stub().size() + 3] = 0;
  std::copy_n("DLMF", 4, dlm.begin() + 0x14C);
  expectDamagedFailure(dlm, "can't handle DLM");

  Bytes notExecutable = packed;
  notExecutable[stub().size() + 18] &= 0xFD;
  expectDamagedFailure(notExecutable, "not packed by UPX");
}

TEST(DjgppHostile, DamagedImages) {
  const testing::DamageCase cases[] = {
      {"no room for the headers", 0, [](Bytes& i) { i.resize(100); }, "no COFF headers"},
      {"data larger than the image", 0x11,
       [](Bytes& i) { testing::PutLe32(i, 88 + 16, 0xFFFFFFF0); }, "data section larger"},
      {"too little code for the filter", 0x11,
       [](Bytes& i) { testing::PutLe32(i, 88 + 16, static_cast<uint32_t>(i.size() - 3)); },
       "filter problem"},
      {"unknown filter", 0x11, nullptr, "unfilter"},
  };
  for (const testing::DamageCase& c : cases) {
    DjgppOptions o;
    o.stub = stub();
    o.filter = c.filter;
    o.editImage = c.edit;
    Bytes packed = forge::packDjgpp(coff(), o);
    if (c.edit == nullptr) {  // filter id 0x0A has no entry
      const size_t header = stub().size() + 168 + o.loaderLength;
      packed[header + 28] = 0x0A;
      testing::resealHeader(packed, header);
    }
    expectDamagedFailure(packed, c.message);
  }
}

}  // namespace
}  // namespace kestrelon::upx
