// Damaged packed PE files: every position and length the handler takes from them is checked,
// each failure is a plain 20 with no output left, and a seeded mutation run never gets past
// that.
#include <gtest/gtest.h>

#include <random>

#include "pe_test_support.h"

namespace kestrelon::upx::testing {
namespace {

using forge::Bytes;
using forge::packPe;
using forge::PeBlockLayout;
using forge::PeOptions;

// A damage case for the decompressed block: the original to pack, the edit the forge applies to
// the block, and the text the failure must carry, where nullptr accepts any message.
struct BlockCase {
  const char* label;
  const char* original;
  void (*edit)(Bytes& block, const PeBlockLayout& layout);
  const char* message;
};
// Lets gtest print a case by its label alone instead of dumping the struct's bytes.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.label; }

// Offsets of the original's fields inside the decompressed block's copy of its PE header.
constexpr size_t HeaderSizeOfCode = 28, HeaderBaseOfCode = 44, HeaderFileAlignment = 60;

// Most cases overwrite one value. Positions come from the layout the forge reports, so they follow
// the block's real arrangement. For example, section_beyond_image writes at extra + 248 + 16, the
// first section's SizeOfRawData in the block's copy of the header. extra_offset_outside writes the
// block's last 4 bytes, which hold the extra information's offset.
std::vector<BlockCase> blockCases() {
  return {
      {"extra_offset_outside", "tls_program.exe",
       [](Bytes& b, const PeBlockLayout&) { PutLe32(b, b.size() - 4, 0xFFFFFF00); },
       "position out of bounds"},
      {"no_sections", "tls_program.exe",
       [](Bytes& b, const PeBlockLayout& l) { PutLe16(b, l.extra + 6, 0); }, nullptr},
      {"many_sections", "tls_program.exe",
       [](Bytes& b, const PeBlockLayout& l) { PutLe16(b, l.extra + 6, 0xFFFF); },
       "position out of bounds"},
      {"file_alignment_zero", "tls_program.exe",
       [](Bytes& b, const PeBlockLayout& l) { PutLe32(b, l.extra + HeaderFileAlignment, 0); },
       "bad FileAlignment"},
      {"section_beyond_image", "tls_program.exe",
       [](Bytes& b, const PeBlockLayout& l) { PutLe32(b, l.extra + 248 + 16, 0x7FFFFE00); },
       "position out of bounds"},
      {"code_too_short_for_filter", "tls_program.exe",
       [](Bytes& b, const PeBlockLayout& l) { PutLe32(b, l.extra + HeaderSizeOfCode, 3); },
       "filter problem"},
      {"code_beyond_image", "tls_program.exe",
       [](Bytes& b, const PeBlockLayout& l) { PutLe32(b, l.extra + HeaderBaseOfCode, 0x7FFF0000); },
       "position out of bounds"},
      {"import_list_outside", "tls_program.exe",
       [](Bytes& b, const PeBlockLayout& l) { PutLe32(b, l.records, 0xFFFFFFF0); },
       "position out of bounds"},
      {"import_name_outside", "tls_program.exe",
       [](Bytes& b, const PeBlockLayout& l) { PutLe32(b, l.importList, 0x7FFFFFF0); },
       "position out of bounds"},
      {"import_table_outside", "tls_program.exe",
       [](Bytes& b, const PeBlockLayout& l) { PutLe32(b, l.importList + 4, 0x7FFFFFF0); },
       "position out of bounds"},
      {"name_area_outside", "tls_program.exe",
       [](Bytes& b, const PeBlockLayout& l) { PutLe32(b, l.records + 4, 0xFFFFFF00); },
       "position out of bounds"},
      {"relocation_data_outside", "sample_dll.dll",
       [](Bytes& b, const PeBlockLayout& l) { PutLe32(b, l.records + 8, 0xFFFFFFF0); },
       "position out of bounds"},
      {"relocation_far_away", "sample_dll.dll",
       [](Bytes& b, const PeBlockLayout& l) {
         // The first delta, 7 bytes: a position far beyond the image.
         const Bytes far = forge::hex("f0 0000 00000070");
         // The 7 bytes go in at the front of the relocation list, so everything behind it moves 7
         // bytes further into the block, the extra information included.
         b.insert(b.begin() + l.relocations, far.begin(), far.end());
         // Raising the stored extra offset by the inserted size keeps it pointing at the moved
         // data, so only the relocation delta is bad; an extra at 0x5000 is then recorded as
         // 0x5007.
         PutLe32(b, b.size() - 4, l.extra + static_cast<uint32_t>(far.size()));
       },
       nullptr},
  };
}

// Parameterized over blockCases(), one instance per case.
class PeDamagedBlock : public ::testing::TestWithParam<BlockCase> {};

// The edit reaches the handler only inside the compressed data, so each failure is found after
// decompression, not by the outer probe.
TEST_P(PeDamagedBlock, FailsWithoutOutput) {
  const BlockCase& c = GetParam();
  // Skips when the cross-compiled original has not been built.
  SKIP_WITHOUT_ORIGINAL(original, c.original);
  PeOptions options;
  options.tamperBlock = c.edit;
  expectDamagedFailure(packPe(original, options).file, c.message);
}

// Instances are named by label, e.g. Cases/PeDamagedBlock.FailsWithoutOutput/no_sections.
INSTANTIATE_TEST_SUITE_P(Cases, PeDamagedBlock, ::testing::ValuesIn(blockCases()),
                         [](const auto& tpi) { return std::string(tpi.param.label); });

// Directory entries of the packed file's own header point into its third section.
size_t packedDirectory(const forge::PackedPe& p, int index) {
  // Data directories begin 120 bytes past the PE signature at 8 bytes each, RVA first; index 2
  // gives peOffset + 136.
  return p.peOffset + 120 + 8 * static_cast<size_t>(index);
}

// Three independent edits of the packed file's own header, each made on a fresh copy.
TEST(PeDamagedFile, ThirdSectionPositionsAreChecked) {
  SKIP_WITHOUT_ORIGINAL(dll, "sample_dll.dll");
  SKIP_WITHOUT_ORIGINAL(resources, "resource_program.exe");
  const forge::PackedPe packedDll = packPe(dll);
  Bytes f = packedDll.file;
  // Export directory (index 0) of the packed DLL moved 1 MiB past the start of the third section.
  PutLe32(f, packedDirectory(packedDll, 0), packedDll.thirdRva + 0x100000);
  expectDamagedFailure(f, "position out of bounds");

  const forge::PackedPe packedRes = packPe(resources);
  f = packedRes.file;
  // The resource directory (index 2) is moved the same way.
  PutLe32(f, packedDirectory(packedRes, 2), packedRes.thirdRva + 0x100000);
  expectDamagedFailure(f, "position out of bounds");

  // A fresh copy, so the resource edit above does not stack with this one.
  f = packedRes.file;
  // sectionTable + 80 is the third section entry, and + 16 its SizeOfRawData.
  PutLe32(f, packedRes.sectionTable + 80 + 16, 0x7FFFFFFF);  // third section beyond the file
  expectDamagedFailure(f, nullptr);
}

// A bounded, seeded mutation run over forge outputs: random bytes in the headers, the pack
// header and the third section, and random values in the fields the handler reads.
TEST(PeMutation, EveryRunEndsInZeroOrTwentyWithoutLeftovers) {
  SKIP_WITHOUT_ORIGINAL(program, "imports_program.exe");
  SKIP_WITHOUT_ORIGINAL(dll, "sample_dll.dll");
  SKIP_WITHOUT_ORIGINAL(resources, "resource_program.exe");
  // A fixed seed, so each run of the test draws the same mutations.
  std::mt19937 random(20261216);
  // Edge values for sizes and offsets: zero, tiny values, alignment sizes and both sides of the
  // 32-bit sign boundary.
  const uint32_t extremes[] = {0, 1, 3, 0x200, 0x1000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
  int refused = 0;
  // 3 originals × 60 runs, 180 unpacks in all.
  for (const Bytes* original : {&program, &dll, &resources}) {
    const forge::PackedPe packed = packPe(*original);
    const size_t third = packed.thirdSection;
    // Fields the handler reads: NumberOfSections (+6), AddressOfEntryPoint (+40), FileAlignment
    // (+60), the RVA and size of the first three directories (+120 to +140), the second section's
    // VirtualAddress and PointerToRawData, the third's VirtualAddress, SizeOfRawData and
    // PointerToRawData, and two pack header words.
    const size_t fieldSpots[] = {
        packed.peOffset + 6,           packed.peOffset + 40,          packed.peOffset + 60,
        packed.peOffset + 120,         packed.peOffset + 124,         packed.peOffset + 128,
        packed.peOffset + 132,         packed.peOffset + 136,         packed.peOffset + 140,
        packed.sectionTable + 40 + 12, packed.sectionTable + 40 + 20, packed.sectionTable + 80 + 12,
        packed.sectionTable + 80 + 16, packed.sectionTable + 80 + 20, packed.packHeader + 16,
        packed.packHeader + 20};
    for (int run = 0; run < 60; ++run) {
      Bytes f = packed.file;
      // Between one and four edits per run.
      const int edits = 1 + static_cast<int>(random() % 4);
      for (int e = 0; e < edits; ++e) {
        // Three kinds of edit, drawn with equal weight.
        switch (random() % 3) {
          case 0:
            // Half the time an extreme value goes into the field, otherwise any 32-bit value.
            PutLe32(f, fieldSpots[random() % std::size(fieldSpots)],
                    random() % 2 ? extremes[random() % std::size(extremes)]
                                 : static_cast<uint32_t>(random()));
            break;
          // One random byte anywhere in front of the third section.
          case 1: f[random() % (third)] = static_cast<uint8_t>(random()); break;
          // One random byte from the start of the third section to the end of the file.
          default: f[third + random() % (f.size() - third)] = static_cast<uint8_t>(random());
        }
      }
      // A fresh folder per run, so output left by one run cannot be taken for another's.
      TempDir dir;
      const Outcome out = unpackReported(dir, f);
      // Only 0 or 20 is accepted; any other code fails the test at that run.
      ASSERT_TRUE(out.result == 0 || out.result == 20) << out.result;
      // A refusal must leave no output behind.
      ASSERT_FALSE(out.result == 20 && out.outputLeft);
      refused += out.result == 20;
    }
  }
  // At least one of the 180 runs must be refused, so the mutations really reach the checks.
  EXPECT_GT(refused, 0);
}

// Unlike the run above, this one damages the block before compression, so every case gets past the
// outer headers.
TEST(PeMutation, DamagedRecordsEndInZeroOrTwenty) {
  SKIP_WITHOUT_ORIGINAL(dll, "sample_dll.dll");
  std::mt19937 random(42);
  for (int run = 0; run < 24; ++run) {
    PeOptions options;
    // Methods 2 to 7.
    options.method = 2 + static_cast<int>(random() % 6);
    // Drawn per run and captured by value, so each tamper depends only on its own seed.
    const uint32_t seed = static_cast<uint32_t>(random());
    options.tamperBlock = [seed](Bytes& block, const PeBlockLayout& layout) {
      std::mt19937 r(seed);
      // Values in the extra information and the lists behind the image.
      const size_t from = layout.imageSize;
      for (int e = 0; e < 3; ++e) {
        // Now and then the extra information's offset itself, in the last 4 bytes.
        const size_t at = r() % 4 == 0 ? block.size() - 4 : from + r() % (block.size() - from - 4);
        // Half the time any 32-bit value, otherwise a value below 0x10000 that can pass as a
        // plausible offset or count.
        PutLe32(block, at,
                r() % 2 ? static_cast<uint32_t>(r()) : static_cast<uint32_t>(r() % 0x10000));
      }
    };
    TempDir dir;
    // The default options with the tamper set, so only the block's tail differs from a good pack.
    const Outcome out = unpackReported(dir, packPe(dll, options).file);
    // Either an unpack or a plain refusal; nothing else is allowed.
    ASSERT_TRUE(out.result == 0 || out.result == 20) << out.result;
    ASSERT_FALSE(out.result == 20 && out.outputLeft);
  }
}

}  // namespace
}  // namespace kestrelon::upx::testing
