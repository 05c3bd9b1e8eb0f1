// Round trips of real MinGW-built programs and DLLs through the PE forge and the unpacker,
// judged by an outside PE parser, and the handler's recognition rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Engine/Unpack/upx/unpack_entry.h"
#include "fixtures.h"
#include "pe_test_support.h"

namespace kestrelon::upx::testing {
namespace {

using forge::packPe;
using forge::PeOptions;

// A round-trip case: its label, the original's file name and the forge options it is packed with.
struct RoundTrip {
  const char* label;
  const char* original;
  PeOptions options;
};
// Lets gtest print the case by its label.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.label; }

// Starts from default options and applies edit. Captureless lambdas convert to the function
// pointer, so each table entry stays a single expression.
PeOptions with(void (*edit)(PeOptions&)) {
  PeOptions o;
  edit(o);
  return o;
}

// Fifteen cases over five originals, varying the method and filter, name areas, stored ordinals,
// kept resource types, header placement and the rtm stub.
std::vector<RoundTrip> roundTrips() {
  return {
      {"imports_default", "imports_program.exe", {}},
      {"imports_name_area", "imports_program.exe",
       with([](PeOptions& o) { o.dllNameArea = true; })},
      {"imports_stored_ordinals", "imports_program.exe",
       with([](PeOptions& o) { o.ordinalsInThirdSection = true; })},
      {"imports_nrv2d_cto", "imports_program.exe", with([](PeOptions& o) {
         // Method 5 with filter 0x26.
         o.method = 5;
         o.filter = 0x26;
       })},
      {"dll_default", "sample_dll.dll", {}},
      {"dll_header_64_before_data", "sample_dll.dll",
       with([](PeOptions& o) { o.headerLead = 64; })},
      {"dll_nrv2d16_name_area", "sample_dll.dll", with([](PeOptions& o) {
         // Method 7, filter 0x11 and the name area together on the DLL.
         o.method = 7;
         o.filter = 0x11;
         o.dllNameArea = true;
       })},
      {"resources_default", "resource_program.exe", {}},
      {"resources_all_kept", "resource_program.exe", with([](PeOptions& o) {
         // A larger kept list than the default.
         o.keptResourceTypes = {3, 6, 14, 16, 24};
       })},
      {"resources_none_kept", "resource_program.exe", with([](PeOptions& o) {
         // No kept types, with method 3 and no filter.
         o.keptResourceTypes = {};
         o.method = 3;
         o.filter = 0;
       })},
      {"resources_directory_left", "resource_program.exe",
       with([](PeOptions& o) { o.keepImageResourceDirectory = true; })},
      {"tls_default", "tls_program.exe", {}},
      {"tls_header_in_third", "tls_program.exe", with([](PeOptions& o) {
         // The header copy placed in the third section, with method 4.
         o.headerInThirdSection = true;
         o.method = 4;
       })},
      {"dll_header_deep_in_third", "sample_dll.dll", with([](PeOptions& o) {
         o.headerInThirdSection = true;
         // The same, with the header 100 bytes into the third section.
         o.headerOffsetInThird = 100;
       })},
      {"small_rtm_reserved", "small_program.exe", with([](PeOptions& o) {
         // The rtm stub and the reserved directory together, with method 6.
         o.rtmStub = true;
         o.reservedDirectory = true;
         o.method = 6;
       })},
  };
}

class PeRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Unpack must succeed with a same-sized file that starts with the packed DOS stub; unless the name
// area is used, the import directory must match byte for byte; then the outside parser judges the
// rest.
TEST_P(PeRoundTrip, RestoresWhatTheOutsideParserSees) {
  const RoundTrip& c = GetParam();
  SKIP_WITHOUT_ORIGINAL(original, c.original);
  const forge::PackedPe packed = packPe(original, c.options);
  TempDir dir;
  const Outcome out = unpackReported(dir, packed.file);
  // On failure the handler's report is printed.
  ASSERT_EQ(out.result, 0) << out.report;

  // Checked before the byte compares below index into the restored data.
  ASSERT_EQ(out.restored.size(), original.size());
  // Everything in front of the PE header is taken from the packed file, not rebuilt.
  EXPECT_TRUE(std::equal(packed.file.begin(),
                         packed.file.begin() + static_cast<std::ptrdiff_t>(packed.peOffset),
                         out.restored.begin()))
      << "the restored file begins with the packed file's DOS stub";

  // With dllNameArea the import bytes are not compared directly; only the outside parser judges
  // them.
  if (!c.options.dllNameArea) {
    // Names back in their places: the import area returns byte for byte.
    EXPECT_EQ(directoryBytes(out.restored, 1), directoryBytes(original, 1));
  }
  const std::string restoredPath = dir.path("restored.bin");
  writeFile(restoredPath, out.restored);
  std::string report;
  // Compared by path against the original on disk.
  const int status = comparePe(peOriginalPath(c.original), restoredPath, &report);
  // Status 3 skips, since there is nothing to judge with.
  if (status == 3) GTEST_SKIP() << "python3-pefile is not installed";
  EXPECT_EQ(status, 0) << report;
}

INSTANTIATE_TEST_SUITE_P(Originals, PeRoundTrip, ::testing::ValuesIn(roundTrips()),
                         [](const auto& tpi) { return std::string(tpi.param.label); });

// The synthetic originals need no cross compiler; every method, both filter kinds.
class PeSyntheticRoundTrip : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(PeSyntheticRoundTrip, RestoresWhatTheOutsideParserSees) {
  // Each instance pairs a method with a DLL or program original.
  const auto [method, dll] = GetParam();
  // Built in memory for the method and the DLL flag.
  const Bytes original = forge::makeSyntheticPe(static_cast<uint32_t>(method), dll);
  PeOptions options;
  options.method = method;
  // Even methods get filter 0x16, odd ones 0x26, and methods above 4 use the name area: method 4
  // gives 0x16 without it, method 5 gives 0x26 with it.
  options.filter = method % 2 == 0 ? 0x16 : 0x26;
  options.dllNameArea = method > 4;
  options.keptResourceTypes = {14};
  TempDir dir;
  const Outcome out = unpackReported(dir, packPe(original, options).file);
  ASSERT_EQ(out.result, 0) << out.report;
  ASSERT_EQ(out.restored.size(), original.size());
  // Both are written out because the comparer works on paths.
  writeFile(dir.path("original.bin"), original);
  writeFile(dir.path("restored.bin"), out.restored);
  std::string report;
  const int status = comparePe(dir.path("original.bin"), dir.path("restored.bin"), &report);
  if (status == 3) GTEST_SKIP() << "python3-pefile is not installed";
  EXPECT_EQ(status, 0) << report;
}

// Methods 2 to 7, with and without the DLL flag: 12 cases.
INSTANTIATE_TEST_SUITE_P(Methods, PeSyntheticRoundTrip,
                         ::testing::Combine(::testing::Range(2, 8), ::testing::Bool()));

// Offsets in a packed file, read from its own headers.
struct PackedView {
  // A reference, so the view must not outlive the bytes it reads.
  const Bytes& file;
  size_t pe;
  // Section entries begin 248 bytes past the PE signature, 40 bytes each; entry 2 sits at pe +
  // 328.
  size_t section(int i) const { return pe + 248 + 40 * static_cast<size_t>(i); }
  // Field offsets follow the section header: 12 VirtualAddress, 16 SizeOfRawData, 20
  // PointerToRawData.
  uint32_t sectionField(int i, size_t field) const { return GetLe32(file, section(i) + field); }
};

TEST(PeUnpack, DllKeepsItsRebuiltRelocationTable) {
  SKIP_WITHOUT_ORIGINAL(original, "sample_dll.dll");
  TempDir dir;
  Bytes restored;
  ASSERT_EQ(unpackBytes(dir, packPe(original).file, &restored), 0);
  const size_t pe = GetLe32(original, 0x3C);
  // Directory index 5, the base relocation table.
  const uint32_t rva = GetLe32(original, pe + 120 + 8 * 5);
  const uint32_t size = GetLe32(original, pe + 120 + 8 * 5 + 4);
  // Read at the original's PE offset in the restored file too.
  ASSERT_EQ(GetLe32(restored, pe + 120 + 8 * 5), rva);
  EXPECT_EQ(GetLe32(restored, pe + 120 + 8 * 5 + 4), size);
  // The linker writes the same sorted, padded blocks, so the table comes back byte for byte.
  const PackedView view{original, pe};
  // The 32-bit read at pe + 4 holds Machine in its low half and NumberOfSections in its high half,
  // so >> 16 gives the section count.
  for (int i = 0; i < static_cast<int>(GetLe32(original, pe + 4) >> 16); ++i) {
    // Only the section whose VirtualAddress equals the relocation RVA is compared; if none
    // matches, the loop checks nothing.
    if (view.sectionField(i, 12) != rva) continue;
    const size_t at = view.sectionField(i, 20);
    EXPECT_TRUE(std::equal(original.begin() + static_cast<std::ptrdiff_t>(at),
                           original.begin() + static_cast<std::ptrdiff_t>(at + size),
                           restored.begin() + static_cast<std::ptrdiff_t>(at)));
  }
}

TEST(PeUnpack, RelocationDirectoryOfEightBytesIsOneEmptyBlock) {
  SKIP_WITHOUT_ORIGINAL(original, "sample_dll.dll");
  const size_t pe = GetLe32(original, 0x3C);
  PeOptions options;
  options.tamperBlock = [](Bytes& block, const forge::PeBlockLayout& layout) {
    // In the block's header copy the relocation directory's size becomes 8, room for one block
    // header and no entries.
    PutLe32(block, layout.extra + 120 + 8 * 5 + 4, 8);
  };
  TempDir dir;
  Bytes restored;
  ASSERT_EQ(unpackBytes(dir, packPe(original, options).file, &restored), 0);
  EXPECT_EQ(GetLe32(restored, pe + 120 + 8 * 5 + 4), 8u);
  const PackedView view{original, pe};
  // The last section is taken as the relocation section; the assert below checks that its
  // VirtualAddress is the directory's RVA.
  const int last = static_cast<int>(GetLe32(original, pe + 4) >> 16) - 1;  // .reloc
  ASSERT_EQ(view.sectionField(last, 12), GetLe32(original, pe + 120 + 8 * 5));
  const size_t at = view.sectionField(last, 20);
  // One block with page RVA 0 and size 8.
  EXPECT_EQ(Bytes(restored.begin() + static_cast<std::ptrdiff_t>(at),
                  restored.begin() + static_cast<std::ptrdiff_t>(at + 8)),
            forge::hex("00000000 08000000"));
}

TEST(PeUnpack, ExportDirectoryAtThePackedRvaIsLeftAlone) {
  SKIP_WITHOUT_ORIGINAL(original, "sample_dll.dll");
  const size_t pe = GetLe32(original, 0x3C);
  forge::PackedPe packed = packPe(original);
  // The packed file's export directory RVA is set to the original's, which lies inside the
  // unpacked image.
  PutLe32(packed.file, packed.peOffset + 120, GetLe32(original, pe + 120));
  TempDir dir;
  Bytes restored;
  ASSERT_EQ(unpackBytes(dir, packed.file, &restored), 0);
  // The forge cleared the image's directory; nothing was rebuilt over it.
  EXPECT_EQ(directoryBytes(restored, 0), Bytes(GetLe32(original, pe + 124), 0));
}

TEST(PeUnpack, SectionDataBeyondTheBlockAreZeros) {
  SKIP_WITHOUT_ORIGINAL(original, "tls_program.exe");
  const size_t pe = GetLe32(original, 0x3C);
  const size_t sections = GetLe32(original, pe + 4) >> 16;
  const size_t last = pe + 248 + 40 * (sections - 1);
  // The last section's distance from the first in RVA terms.
  const uint32_t lastOffset = GetLe32(original, last + 12) - GetLe32(original, pe + 248 + 12);
  uint32_t blockSize = 0;
  PeOptions options;
  // The last section's raw size grown into the room behind the decompressed block.
  options.tamperBlock = [&](Bytes& block, const forge::PeBlockLayout& layout) {
    // Recorded for the slack computed after the unpack.
    blockSize = static_cast<uint32_t>(block.size());
    // The remaining block bytes are rounded past the next 512 boundary: 0x1234 gives 0x1400 and
    // exactly 0x1200 also gives 0x1400, so the section always runs past the block's end.
    const uint32_t raw = (blockSize + 512 - lastOffset) & ~0x1FFu;
    // (last - pe) is the entry's distance from the PE signature, the same in the header copy at
    // layout.extra.
    PutLe32(block, layout.extra + (last - pe) + 16, raw);
  };
  TempDir dir;
  Bytes restored;
  ASSERT_EQ(unpackBytes(dir, packPe(original, options).file, &restored), 0);
  // The file position where the block's bytes for the last section run out; everything behind it
  // must be zero.
  const size_t slack = GetLe32(original, last + 20) + (blockSize - lastOffset);
  ASSERT_GT(restored.size(), slack);
  EXPECT_TRUE(std::all_of(restored.begin() + static_cast<std::ptrdiff_t>(slack), restored.end(),
                          [](uint8_t b) { return b == 0; }));
}

TEST(PeUnpack, OverlayComesBackAtTheEnd) {
  SKIP_WITHOUT_ORIGINAL(original, "tls_program.exe");
  PeOptions options;
  // 3000 sample bytes appended behind the packed image.
  options.overlay = forge::sampleBytes(3000, 7);
  TempDir dir;
  Bytes restored;
  ASSERT_EQ(unpackBytes(dir, packPe(original, options).file, &restored), 0);
  // The overlay is appended whole and is the only growth.
  ASSERT_EQ(restored.size(), original.size() + options.overlay.size());
  EXPECT_TRUE(std::equal(options.overlay.begin(), options.overlay.end(),
                         restored.end() - static_cast<std::ptrdiff_t>(options.overlay.size())));
}

TEST(PeUnpack, AnyFileAlignmentButZeroRoundsTheSections) {
  SKIP_WITHOUT_ORIGINAL(original, "tls_program.exe");
  const size_t pe = GetLe32(original, 0x3C);
  const size_t sections = GetLe32(original, pe + 4) >> 16;
  constexpr uint32_t RawAlignment = 0x180;
  PeOptions options;
  options.tamperBlock = [&](Bytes& block, const forge::PeBlockLayout& layout) {
    // FileAlignment in the header copy; 0x180 is not a power of two.
    PutLe32(block, layout.extra + 60, RawAlignment);
  };
  TempDir dir;
  Bytes restored;
  ASSERT_EQ(unpackBytes(dir, packPe(original, options).file, &restored), 0);
  const PackedView view{original, pe};
  // Expected size: the first section's file position plus each section's raw size rounded up to
  // 0x180, so 0x200 becomes 0x300 and 0x180 stays as it is.
  size_t expected = view.sectionField(0, 20);
  for (int i = 0; i < static_cast<int>(sections); ++i) {
    // Sections with no file position add nothing.
    if (view.sectionField(i, 20) == 0) continue;
    const uint32_t raw = view.sectionField(i, 16);
    expected += (raw + RawAlignment - 1) / RawAlignment * RawAlignment;
  }
  EXPECT_EQ(restored.size(), expected);

  // The packed file's own alignment places the overlay behind the third section.
  forge::PackedPe packed = packPe(original);
  // The third section's raw size in the packed file.
  const uint32_t third = GetLe32(packed.file, packed.sectionTable + 80 + 16);
  // The end of the third section when its raw size is rounded to 0x300: a raw size of 0x500 ends
  // 0x600 past its file position.
  const size_t end =
      GetLe32(packed.file, packed.sectionTable + 80 + 20) + (third + 0x2FF) / 0x300 * 0x300;
  PutLe32(packed.file, packed.peOffset + 60, 0x300);
  const Bytes tail = forge::sampleBytes(0x400, 3);
  // Padded with zeros to that end, so the tail starts exactly there.
  packed.file.resize(end, 0);
  packed.file.insert(packed.file.end(), tail.begin(), tail.end());
  TempDir dir2;
  // The first restored result is overwritten.
  ASSERT_EQ(unpackBytes(dir2, packed.file, &restored), 0);
  EXPECT_EQ(Bytes(restored.end() - static_cast<std::ptrdiff_t>(tail.size()), restored.end()), tail);
  // The tail comes back as overlay and is the only growth.
  EXPECT_EQ(restored.size(), original.size() + tail.size());
}

TEST(PeUnpack, IconCountOfTheRecordGoesToTheFirstKeptGroupIcon) {
  SKIP_WITHOUT_ORIGINAL(original, "resource_program.exe");
  // The group-icon directory of the original: reserved 0, type 1, 2 images, the first 16x16.
  const Bytes group = forge::hex("0000 0100 0200 1010");
  // The group is found by searching the original; its file position is then checked at the same
  // place in each restored file.
  const auto found = std::search(original.begin(), original.end(), group.begin(), group.end());
  ASSERT_NE(found, original.end());
  const auto at = found - original.begin();
  PeOptions options;
  options.iconCount = 3;
  TempDir dir;
  Bytes restored;
  ASSERT_EQ(unpackBytes(dir, packPe(original, options).file, &restored), 0);
  // The image count word goes from 2 to 3; the other words stay as they were.
  EXPECT_EQ(Bytes(restored.begin() + at, restored.begin() + at + 8),
            forge::hex("0000 0100 0300 1010"));
  // Without a count in the record the kept copy stays as the packer left it.
  options.iconCount = 0;
  TempDir dir2;
  ASSERT_EQ(unpackBytes(dir2, packPe(original, options).file, &restored), 0);
  EXPECT_EQ(Bytes(restored.begin() + at, restored.begin() + at + 8), group);
  // A group icon compressed with the image is not touched, whatever the record says.
  options.iconCount = 3;
  options.keptResourceTypes = {16};
  TempDir dir3;
  ASSERT_EQ(unpackBytes(dir3, packPe(original, options).file, &restored), 0);
  EXPECT_EQ(Bytes(restored.begin() + at, restored.begin() + at + 8), group);
}

// Recognition: what the probe accepts and refuses.
struct ProbeCase {
  // A probe case: label, edit of the packed file, expected result, and a text the report must
  // contain.
  const char* label;
  void (*edit)(Bytes& file, const forge::PackedPe& packed);
  int result;
  const char* message;  // in the failure report, or nullptr
};
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.label; }

// Every case starts from the same packed tls_program.exe.
std::vector<ProbeCase> probeCases() {
  return {
      {"two_sections", [](Bytes& f, const forge::PackedPe& p) { PutLe16(f, p.peOffset + 6, 2); },
       20, "not packed by UPX"},
      {"four_sections", [](Bytes& f, const forge::PackedPe& p) { PutLe16(f, p.peOffset + 6, 4); },
       20, "not packed by UPX"},
      {"first_section_not_upx",
       [](Bytes& f, const forge::PackedPe& p) { std::memcpy(&f[p.sectionTable], "ABC0", 4); }, 20,
       "file is possibly modified/hacked/protected; take care!"},
      {"loader_signature_twice",
       [](Bytes& f, const forge::PackedPe& p) {
         // First section renamed, so the probe has to look further.
         std::memcpy(&f[p.sectionTable], "ABC0", 4);
         // The entry's file position: its RVA minus the second section's VirtualAddress plus that
         // section's PointerToRawData.
         const uint32_t entry = GetLe32(f, p.peOffset + 40);
         const size_t at =
             entry - GetLe32(f, p.sectionTable + 40 + 12) + GetLe32(f, p.sectionTable + 40 + 20);
         // A 7-byte sequence written at the entry and again 20 bytes later.
         const uint8_t sig[] = {0x8B, 0x1E, 0x83, 0xEE, 0xFC, 0x11, 0xDB};
         std::memcpy(&f[at], sig, 7);
         std::memcpy(&f[at + 20], sig, 7);
       },
       20, "file is modified/hacked/protected; take care!!!"},
      {"entry_in_third_section",
       [](Bytes& f, const forge::PackedPe& p) {
         std::memcpy(&f[p.sectionTable], "ABC0", 4);
         // The entry is moved 4 bytes into the third section.
         PutLe32(f, p.peOffset + 40, p.thirdRva + 4);
       },
       20, "not packed by UPX"},
      {"version_11",
       [](Bytes& f, const forge::PackedPe& p) {
         // The version byte of the pack header.
         f[p.packHeader + 4] = 11;
         resealHeader(f, p.packHeader);
       },
       20, "this program is packed with an obsolete version and cannot be unpacked"},
      {"version_13",
       [](Bytes& f, const forge::PackedPe& p) {
         f[p.packHeader + 4] = 13;
         resealHeader(f, p.packHeader);
       },
       20, "need a newer version of UPX"},
      {"file_alignment_zero",
       [](Bytes& f, const forge::PackedPe& p) { PutLe32(f, p.peOffset + 60, 0); }, 20, nullptr},
      {"file_alignment_not_power_of_two",
       [](Bytes& f, const forge::PackedPe& p) {
         // 0x300 is not a power of two, yet the unpack is expected to succeed.
         PutLe32(f, p.peOffset + 60, 0x300);
         f.resize(f.size() + 0x300, 0xA5);  // room for the third section's new rounding
       },
       0, nullptr},
      {"cut_inside_third_section_rounding", [](Bytes& f, const forge::PackedPe&) { f.pop_back(); },
       20, nullptr},
      {"cut_inside_compressed_data",
       [](Bytes& f, const forge::PackedPe& p) {
         // Cut one byte short of the span that starts 32 bytes past the pack header and runs for
         // the length stored at its offset 20.
         f.resize(p.packHeader + 32 + GetLe32(f, p.packHeader + 20) - 1);
       },
       20, "premature end of file"},
      {"second_section_within_64_bytes_of_the_start",
       [](Bytes& f, const forge::PackedPe& p) {
         // The search then reads on after the section table and finds the header; the data
         // are counted from 63 - 64, so they are read from the wrong place.
         PutLe32(f, p.sectionTable + 40 + 20, 63);
       },
       20, "checksum error"},
  };
}

class PeProbe : public ::testing::TestWithParam<ProbeCase> {};

// Every case must give its expected result, and a nonzero one must leave no output.
TEST_P(PeProbe, AcceptsOrRefuses) {
  SKIP_WITHOUT_ORIGINAL(original, "tls_program.exe");
  const forge::PackedPe packed = packPe(original);
  Bytes file = packed.file;
  GetParam().edit(file, packed);
  TempDir dir;
  const Outcome out = unpackReported(dir, file);
  EXPECT_EQ(out.result, GetParam().result) << out.report;
  EXPECT_FALSE(out.result != 0 && out.outputLeft);
  // The message check runs only when the case names one.
  if (GetParam().message != nullptr) {
    EXPECT_NE(out.report.find(GetParam().message), std::string::npos) << out.report;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PeProbe, ::testing::ValuesIn(probeCases()),
                         [](const auto& tpi) { return std::string(tpi.param.label); });

// A chain of `headers` DOS headers before the PE signature: the first, a bound DOS program,
// is stepped over by its size to the end of the file, where the others follow (copied back as
// overlay); the last one leads back to the PE header by its offset field.
Bytes withHeaderChain(const forge::PackedPe& packed, int headers) {
  Bytes f = packed.file;
  const size_t chain = f.size();
  // headers − 1 blocks of 0x40 bytes are appended behind the packed file.
  f.resize(chain + 0x40 * static_cast<size_t>(headers - 1), 0);
  // Marks an 'MZ' header at at with e_lfarlc 0x1C and a size of size bytes as e_cblp and e_cp:
  // bytes in the last page and the page count. 0x1234 bytes give 0x34 and 10.
  auto bound = [&](size_t at, size_t size) {
    f[at] = 'M';
    f[at + 1] = 'Z';
    PutLe16(f, at + 0x18, 0x1C);
    PutLe16(f, at + 2, static_cast<uint32_t>(size % 512));
    PutLe16(f, at + 4, static_cast<uint32_t>(size / 512 + (size % 512 != 0 ? 1 : 0)));
  };
  // The file's own DOS header claims the whole packed file, so the walk lands on the first
  // appended header.
  bound(0, chain);
  for (int i = 1; i < headers; ++i) {
    const size_t at = chain + 0x40 * static_cast<size_t>(i - 1);
    if (i < headers - 1) {
      // Each middle header claims 0x40 bytes, stepping to the next one.
      bound(at, 0x40);
    } else {
      f[at] = 'M';
      f[at + 1] = 'Z';
      // The last header has e_lfarlc 0x40 and an e_lfanew counted from its own position.
      PutLe16(f, at + 0x18, 0x40);
      // peOffset − at wraps in size_t; cut to 32 bits it is the backward distance to the PE
      // header, taken modulo 2^32.
      PutLe32(f, at + 0x3C, static_cast<uint32_t>(packed.peOffset - at));
    }
  }
  return f;
}

TEST(PeUnpack, WalksBoundDosProgramsUpToTwentyHeaders) {
  SKIP_WITHOUT_ORIGINAL(original, "tls_program.exe");
  const forge::PackedPe packed = packPe(original);
  TempDir dir;
  Bytes restored;
  // 19 headers: the file's own and 18 appended ones.
  EXPECT_EQ(unpackBytes(dir, withHeaderChain(packed, 19), &restored), 0);
  // The 18 appended headers come back as overlay.
  EXPECT_EQ(restored.size(), original.size() + 18 * 0x40);
  TempDir dir2;
  // 20 headers is one too many.
  const Outcome refused = unpackReported(dir2, withHeaderChain(packed, 20));
  EXPECT_EQ(refused.result, 20);
  EXPECT_NE(refused.report.find("not packed by UPX"), std::string::npos) << refused.report;
}

TEST(PeUnpack, RtmStubIsNamedButRestoredAlike) {
  SKIP_WITHOUT_ORIGINAL(original, "small_program.exe");
  PeOptions options;
  options.rtmStub = true;
  const forge::PackedPe packed = packPe(original, options);
  TempDir dir;
  // Carries the paths and the result through captureFd's void* argument.
  struct Call {
    std::string in, out;
    int result = -1;
  } call{dir.path("in.exe"), dir.path("out.exe")};
  writeFile(call.in, packed.file);
  // Captures what the call writes to descriptor 1, standard output, while UnpackFile runs.
  const std::string line = captureFd(
      1,
      [](void* c) {
        auto* k = static_cast<Call*>(c);
        k->result = UnpackFile(k->in.c_str(), k->out.c_str());
      },
      &call);
  ASSERT_EQ(call.result, 0);
  // The printed line names the rtm32/pe format.
  EXPECT_NE(line.find("rtm32/pe"), std::string::npos) << line;
  std::string report;
  const int status = comparePe(peOriginalPath("small_program.exe"), call.out, &report);
  if (status == 3) GTEST_SKIP() << "python3-pefile is not installed";
  EXPECT_EQ(status, 0) << report;
}

}  // namespace
}  // namespace kestrelon::upx::testing
