// The PE handler's parts on hand-made data: the base relocation writer, the export directory
// copy and the resource tree.
#include <gtest/gtest.h>

#include <string>

#include "Engine/Unpack/upx/exceptions.h"
#include "Engine/Unpack/upx/mem_buffer.h"
#include "Engine/Unpack/upx/pe_base_reloc_builder.h"
#include "Engine/Unpack/upx/pe_export_directory.h"
#include "Engine/Unpack/upx/pe_resource_tree.h"
#include "tests/forge/forge.h"
#include "tests/support/fixture_bytes.h"

namespace kestrelon::upx::pe {
namespace {

using forge::Bytes;
using forge::hex;
using kestrelon::testing::GetLe32;
using kestrelon::testing::PutLe16;
using kestrelon::testing::PutLe32;

template <class Body>
std::string failureOf(Body body) {
  try {
    body();
  } catch (const Throwable& t) {
    return t.what();
  }
  return "no failure";
}

TEST(BaseRelocBuilder, OneBlockPerPageWithPadding) {
  BaseRelocBuilder builder(3);
  builder.add(0x2FFC, 3);
  builder.add(0x1004, 3);
  builder.add(0x1000, 3);
  EXPECT_EQ(builder.finish(), hex("00100000 0c000000 0030 0430"
                                  "00200000 0c000000 fc3f 0000"));
}

TEST(BaseRelocBuilder, KeepsEqualEntriesAndOrdersTypes) {
  BaseRelocBuilder builder(3);
  builder.add(0x1010, 3);
  builder.add(0x1010, 1);
  builder.add(0x1010, 3);
  EXPECT_EQ(builder.finish(), hex("00100000 10000000 1010 1030 1030 0000"));
}

TEST(BaseRelocBuilder, RefusesWhatItCannotHold) {
  BaseRelocBuilder empty(0);
  EXPECT_NE(failureOf([&] { empty.finish(); }), "no failure");
  BaseRelocBuilder far(1);
  EXPECT_EQ(failureOf([&] { far.add(0x10000000, 3); }), "relocation out of range");
}

// A buffer that stands at `rva`.
struct Window {
  MemBuffer buffer;
  RvaWindow window;
  Window(const Bytes& bytes, uint32_t rva)
      : buffer(bytes.size()), window(buffer, rva, bytes.size()) {
    std::copy(bytes.begin(), bytes.end(), buffer.getData());
  }
};

// A DLL of 2 functions, the second a forwarder, and 1 name, as a linker might lay it out at
// RVA 0x5000.
Bytes sampleExports() {
  Bytes e(0x80, 0);
  PutLe32(e, 12, 0x5060);  // Name
  PutLe32(e, 16, 1);       // Base
  PutLe32(e, 20, 2);       // NumberOfFunctions
  PutLe32(e, 24, 1);       // NumberOfNames
  PutLe32(e, 28, 0x5028);  // AddressOfFunctions
  PutLe32(e, 32, 0x5030);  // AddressOfNames
  PutLe32(e, 36, 0x5034);  // AddressOfNameOrdinals
  PutLe32(e, 0x28, 0x1234);
  PutLe32(e, 0x2C, 0x5050);  // inside the directory: a forwarder
  PutLe32(e, 0x30, 0x5040);
  e[0x34] = 1;
  std::memcpy(&e[0x40], "Hello", 6);
  std::memcpy(&e[0x50], "K32.Beep", 9);
  std::memcpy(&e[0x60], "x.dll", 6);
  return e;
}

TEST(ExportDirectoryCopy, WritesOneBlockInItsOrder) {
  Window source(sampleExports(), 0x5000);
  ExportDirectoryCopy copy;
  copy.load(source.window, 0x5000, 0x80);
  ASSERT_EQ(copy.size(), 40u + 6 + 8 + 4 + 6 + 2 + 9);
  Bytes out(copy.size(), 0xEE);
  EXPECT_EQ(copy.writeAt(out.data(), 0x9000), copy.size());
  EXPECT_EQ(GetLe32(out, 28), 0x9000u + 40);  // functions
  EXPECT_EQ(GetLe32(out, 32), 0x9000u + 48);  // name pointers
  EXPECT_EQ(GetLe32(out, 36), 0x9000u + 52);  // ordinals
  EXPECT_EQ(GetLe32(out, 12), 0x9000u + 54);  // DLL name
  EXPECT_EQ(GetLe32(out, 40), 0x1234u);
  EXPECT_EQ(GetLe32(out, 48), 0x9000u + 60);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[54])), "x.dll");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[60])), "Hello");
  EXPECT_EQ(GetLe32(out, 44), 0x9000u + 66);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[66])), "K32.Beep");
  EXPECT_EQ(out[52], 1);
}

TEST(ExportDirectoryCopy, RefusesPositionsOutsideItsWindow) {
  Bytes wild = sampleExports();
  PutLe32(wild, 20, 0x40000000);  // a function table far beyond the window
  Window a(wild, 0x5000);
  ExportDirectoryCopy copy;
  EXPECT_EQ(failureOf([&] { copy.load(a.window, 0x5000, 0x80); }), "position out of bounds");
  Bytes unterminated = sampleExports();
  std::memset(&unterminated[0x60], 'x', 0x20);
  Window b(unterminated, 0x5000);
  EXPECT_EQ(failureOf([&] { copy.load(b.window, 0x5000, 0x80); }), "unterminated name");
}

// A resource directory: one named type, one id name, one language, data at RVA 0x7100.
Bytes sampleResources() {
  return hex(
      "00000000 00000000 00000000 0100 0000  58000080 18000080"  // root: one named type
      "00000000 00000000 00000000 0000 0100  01000000 30000080"  // type: id 1
      "00000000 00000000 00000000 0000 0100  09040000 48000000"  // name: language 0x409
      "00710000 10000000 e4040000 00000000"                      // data entry
      "0300 4100 4200 4300");                                    // "ABC"
}

TEST(ResourceTree, RewritesNamesBehindTheDirectories) {
  Window source(sampleResources(), 0x7000);
  ResourceTree tree;
  tree.load(source.window, 0x7000);
  ASSERT_EQ(tree.leaves().size(), 1u);
  EXPECT_EQ(tree.leaves()[0]->offsetToData(), 0x7100u);
  tree.leaves()[0]->newOffsetToData = 0x2000;
  const Bytes out = tree.writeDirectory();
  // Three directories of one entry (24 each) and a data entry, then the 8-byte name.
  ASSERT_EQ(out.size(), 3u * 24 + 16 + 8);
  EXPECT_EQ(GetLe32(out, 16), 0x80000000u | 88);  // the name, behind all directories
  EXPECT_EQ(GetLe32(out, 20), 0x80000000u | 24);
  EXPECT_EQ(GetLe32(out, 72), 0x2000u);  // replaced OffsetToData
  EXPECT_EQ(Bytes(out.begin() + 88, out.end()), hex("0300 4100 4200 4300"));
}

TEST(ResourceTree, RefusesUnsupportedShapes) {
  Bytes deep = sampleResources();
  PutLe32(deep, 0x30 + 20, 0x80000048);  // a language entry that points at a directory
  Window a(deep, 0x7000);
  ResourceTree tree;
  EXPECT_EQ(failureOf([&] { tree.load(a.window, 0x7000); }), "unsupported resource structure");
  Bytes empty = sampleResources();
  empty[0x18 + 14] = 0;  // the type directory has no entries
  Window b(empty, 0x7000);
  EXPECT_EQ(failureOf([&] { tree.load(b.window, 0x7000); }),
            "empty resource sections are not supported");
  Bytes shallow = sampleResources();
  PutLe32(shallow, 20, 0x18);  // a type entry that points at a data entry
  Window c(shallow, 0x7000);
  EXPECT_EQ(failureOf([&] { tree.load(c.window, 0x7000); }), "unsupported resource structure");
}

TEST(ResourceTree, CapsSharedSubdirectories) {
  // Every level's directory has 1000 entries that all point at the same next directory:
  // a billion leaves from a few kilobytes.
  const uint32_t n = 1000;
  Bytes d;
  auto directory = [&](uint32_t child, bool toDirectory) {
    const size_t at = d.size();
    d.resize(at + 16 + 8 * n, 0);
    PutLe16(d, at + 14, n);
    for (uint32_t i = 0; i < n; ++i) {
      PutLe32(d, at + 16 + 8 * i, i + 1);
      PutLe32(d, at + 20 + 8 * i, child | (toDirectory ? 0x80000000u : 0));
    }
  };
  const uint32_t size = 16 + 8 * n;
  directory(size, true);
  directory(2 * size, true);
  directory(3 * size, false);
  d.resize(d.size() + 16, 0);
  Window source(d, 0x7000);
  ResourceTree tree;
  EXPECT_EQ(failureOf([&] { tree.load(source.window, 0x7000); }), "resource directory too large");
}

}  // namespace
}  // namespace kestrelon::upx::pe
