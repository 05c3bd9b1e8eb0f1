// The LE file reader and writer on its own: the walk over the DOS stubs, the page map and
// image pages, and the layout that writeLeFile gives the tables.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <functional>

#include "Engine/Unpack/upx/exceptions.h"
#include "Engine/Unpack/upx/le_file.h"
#include "test_support.h"
#include "tests/forge/wcle_forge.h"

namespace kestrelon::upx {
namespace {

using forge::Bytes;
using testing::GetLe32;
using testing::PutLe32;
using testing::TempDir;

// Opens the bytes as an input file for an LeFile and lets the test see its buffers.
class OpenLe : public LeFile {
 public:
  // in_ is opened only in the body, after the base has taken its address, so reading starts only
  // with the later calls.
  OpenLe(const TempDir& dir, const Bytes& bytes) : LeFile(&in_), path_(dir.path("in.le")) {
    testing::writeFile(path_, bytes);
    in_.open(path_.c_str(), O_RDONLY);
  }
  // Hands every table over unchanged, as a writer of the same file would.
  void copyInputToOutput() {
    oh = ih;
    oobject_table = iobject_table;
    ofpage_table = ifpage_table;
    takeOverPageMap();
    takeOverResidentNames();
    takeOverNonResidentNames();
    oentries = ientries;
    ofixups = ifixups;
    // The three zero bytes are also counted in sofixups, so the written fixup size includes them.
    ofixups.insert(ofixups.end(), 3, 0);  // the empty import tables behind the records
    sofixups += 3;
    soimage = static_cast<uint32_t>(imageLength());
    // oimage gets its own buffer of the input image's size and a byte-for-byte copy, so
    // writeLeFile writes the same pages it read.
    oimage.alloc(iimage.getSize());
    std::copy_n(iimage.getData(), iimage.getSize(), oimage.getData());
  }
  const uint8_t* image() const { return iimage.getData(); }
  uint32_t imageSize() const { return iimage.getSize(); }

 private:
  InputFile in_;
  std::string path_;
};

Bytes withLe(Bytes stub) {
  // A 196-byte LE header of zeros; only the signature is set, which is enough for the header walk.
  Bytes le(196, 0);
  le[0] = 'L';
  le[1] = 'E';
  stub.insert(stub.end(), le.begin(), le.end());
  return stub;
}

Bytes extender(size_t length, bool tippach) {
  Bytes b(length, 0xCC);
  std::fill_n(b.begin(), 0x40, 0);
  b[0] = 'M';
  b[1] = 'Z';
  // Bytes on the last page at 2 and the page count rounded up at 4. For example, 0x5F0 (1520)
  // gives 496 and 3 pages.
  testing::PutLe16(b, 2, length % 512);
  b[4] = static_cast<uint8_t>((length + 511) / 512);
  // Byte 0x18 is 0x40 with TIPPACH right behind it when marked, else 0x1C.
  b[0x18] = tippach ? 0x40 : 0x1C;
  if (tippach) std::copy_n("TIPPACH", 7, b.begin() + 0x19);
  return b;
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(LeFile, TheWalkOverDosStubsFindsTheLeHeader) {
  TempDir dir;
  Bytes bw(0x210, 0);
  bw[0] = 'B';
  bw[1] = 'W';
  // The fields at 2 and 4 are set so that the LE header right after this 0x210-byte block is
  // expected at 0x210.
  bw[2] = 0x10;
  bw[4] = 1;
  Bytes lx = withLe(forge::leDosStub(64));
  // The 64-byte stub puts 'L' at 64, so this byte makes the signature LX, which the walk must
  // reject.
  lx[65] = 'X';
  Bytes emptyMz = forge::leDosStub(64);
  emptyMz[0x18] = 0x1C;
  // Zero size fields give the walk no pages to step over, so no header is found.
  emptyMz[2] = emptyMz[3] = emptyMz[4] = emptyMz[5] = 0;
  const struct {
    const char* what;
    Bytes file;
    bool found;
    int64_t leOffset;
    int64_t exeStart;
  } cases[] = {
      {"one stub, new header at 0x3C", withLe(forge::leDosStub(128)), true, 128, 0},
      {"extender bound in front", withLe(concat(extender(0x5F0, false), forge::leDosStub(80))),
       true, 0x5F0 + 80, 0x5F0},
      {"extender marked TIPPACH", withLe(concat(extender(0x400, true), forge::leDosStub(64))), true,
       0x440, 0x400},
      {"BW header", withLe(bw), true, 0x210, 0},
      {"MZ without pages", withLe(emptyMz), false, 0, 0},
      {"LX header", lx, false, 0, 0},
      {"no header at all", Bytes(300, 0x41), false, 0, 0},
  };
  // leOffset counts from the file's start and exeStart is where the stub pointing at the LE header
  // begins; for example, TIPPACH gives 0x400 + 64 = 0x440.
  for (const auto& c : cases) {
    OpenLe le(dir, c.file);
    EXPECT_EQ(le.readLeHeader(), c.found) << c.what;
    if (!c.found) continue;
    EXPECT_EQ(le.leHeaderOffset(), c.leOffset) << c.what;
    EXPECT_EQ(le.exeStart(), c.exeStart) << c.what;
  }
}

TEST(LeFile, PackedByAnotherPackerOrCutShort) {
  TempDir dir;
  Bytes pmw = withLe(forge::leDosStub(64));
  std::copy_n("PMW1", 4, pmw.begin() + 64);
  OpenLe packed(dir, pmw);
  EXPECT_THROW(packed.readLeHeader(), CantUnpackException);
  Bytes cut = withLe(forge::leDosStub(64));
  cut.resize(64 + 100);
  OpenLe shortFile(dir, cut);
  EXPECT_THROW(shortFile.readLeHeader(), EOFException);
}

TEST(LeFile, PageMapFlagsDecideWhichPagesAreRead) {
  TempDir dir;
  const Bytes file = forge::buildLe(forge::sampleLeProgram(4));
  const size_t header = 128;
  const size_t pageMap = header + GetLe32(file, header + 0x48);
  const size_t dataPages = GetLe32(file, header + 0x80);
  {
    Bytes zeroPage = file;
    // Page map entries are 4 bytes, so this is the flag byte of the second entry. With 0xC0 the
    // image keeps zeros for that page, while pages 1 and 3 still come from the data pages at their
    // own file offsets.
    zeroPage[pageMap + 4 + 3] = 0xC0;  // page 2 has no data in the file
    OpenLe le(dir, zeroPage);
    ASSERT_TRUE(le.readLeHeader());
    le.loadAllTables();
    EXPECT_TRUE(std::equal(le.image(), le.image() + 4096, file.begin() + dataPages));
    EXPECT_TRUE(
        std::all_of(le.image() + 4096, le.image() + 8192, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(le.image() + 8192, le.image() + 12288, file.begin() + dataPages + 8192));
  }
  Bytes refused = file;
  // Flag 0x80 must be refused when the page map loads, not when the header is read.
  refused[pageMap + 4 + 3] = 0x80;
  OpenLe le(dir, refused);
  ASSERT_TRUE(le.readLeHeader());
  le.loadObjectTable();
  EXPECT_THROW(le.loadPageMap(), CantUnpackException);
}

TEST(LeFile, WritingTheTablesBackGivesTheFileBehindItsStub) {
  TempDir dir;
  forge::LeProgram program = forge::sampleLeProgram(6);
  program.stub = forge::leDosStub(0x2000);
  program.overlay.clear();
  const Bytes file = forge::buildLe(program);
  // Both settings must give the same file apart from the two data offsets.
  for (bool keepOffsets : {false, true}) {
    OpenLe le(dir, file);
    ASSERT_TRUE(le.readLeHeader());
    le.loadAllTables();
    le.copyInputToOutput();
    const std::string out = dir.path(keepOffsets ? "keep.le" : "move.le");
    OutputFile fo;
    fo.open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    le.writeLeFile(&fo, keepOffsets);
    fo.closex();
    // writeLeFile writes from the LE header on, without the 0x2000-byte stub.
    Bytes expected(file.begin() + 0x2000, file.end());
    if (keepOffsets) {
      // Counted from the LE header, not from the DOS stub: both offsets lose the stub.
      for (size_t field : {0x80, 0x88}) {
        PutLe32(expected, field, GetLe32(expected, field) - 0x2000);
      }
    }
    EXPECT_TRUE(testing::readFile(out) == expected) << keepOffsets;
  }
}

}  // namespace
}  // namespace kestrelon::upx
