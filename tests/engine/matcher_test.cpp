// The matcher's edge cases: block boundaries, the carried-over tail, the valid range, the order
// among patterns with one start, and the branched key of a wildcard among the first elements.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Engine/core/anchor_choice.h"
#include "Engine/core/file_scanner.h"
#include "Engine/core/masked_key_choice.h"
#include "Engine/core/pattern_loader.h"
#include "Engine/core/pattern_trie.h"
#include "engine_test_support.h"

namespace kestrelon::engine {
namespace {

using test::Hex;

// Patterns named P1, P2, ... in load order.
PatternTrie MakeTrie(const std::vector<std::string>& bodies) {
  PatternTrie trie;
  for (size_t i = 0; i < bodies.size(); ++i)
    EXPECT_EQ(AddPattern(trie, "P" + std::to_string(i + 1), bodies[i], 0, 0, 0), 0) << bodies[i];
  trie.BuildFailLinks();
  return trie;
}

std::string ScanBytes(const PatternTrie& trie, const std::string& bytes) {
  test::ScratchFolder folder;
  const std::string path = folder.File("scan");
  test::WriteBytes(path, bytes);
  const std::string* name = ScanFileForMatch(path.c_str(), trie).found;
  return name != nullptr ? *name : "";
}

std::string At(size_t offset, const std::string& bytes, size_t size, char fill = 'x') {
  std::string file(size, fill);
  file.replace(offset, bytes.size(), bytes);
  return file;
}

struct MatchCase {
  const char* label;
  std::vector<std::string> bodies;
  std::string file;
  std::string expected;  // "" for no match
};

TEST(MatcherTest, EdgeCases) {
  const std::string long300 = "4C4F4E" + std::string(594, 'A');  // 300 elements, L O N then AA..
  const std::string long300Bytes = "LON" + std::string(297, '\xAA');
  const std::vector<MatchCase> cases = {
      {"empty file", {"414243"}, "", ""},
      {"file shorter than a key", {"414243"}, "AB", ""},
      {"three elements match on the key alone", {"414243"}, "xxABCxx", "P1"},
      {"zero bytes do not match the empty tail area", {"00000041"}, std::string(10, 'A'), ""},
      {"ends exactly at the end of the file", {"41424344"}, "xxxABCD", "P1"},
      {"would continue past the end", {"4142434445"}, "xxxABCD", ""},
      {"only the verified one of one key", {"11223344", "11223355"}, Hex("11223344 55"), "P1"},
      {"the later of one key is tried first", {"11223344", "11223355"}, Hex("11223355"), "P2"},
      {"same elements: the later is reported", {"41424344", "41424344"}, "ABCD", "P2"},
      {"lowest start wins over load order", {"58595A", "414243"}, "ABCXYZ", "P2"},
      {"wildcard as fourth element matches 00", {"414243??45"}, Hex("41424300 45"), "P1"},
      {"straddles the first block boundary",
       {"4142434445464748"},
       At(31996, "ABCDEFGH", 40000),
       "P1"},
      {"straddles a later block boundary",
       {"4142434445464748"},
       At(3 * 32000 - 2, "ABCDEFGH", 100000),
       "P1"},
      {"key straddles the boundary", {"414243444546"}, At(31999, "ABCDEF", 32100), "P1"},
      {"the last byte of a full block", {"414243"}, At(31997, "ABC", 32000), "P1"},
      {"after a file of whole blocks", {"414243"}, At(63997, "ABC", 64000), "P1"},
      {"a long pattern that does not fit loses to a later short one",
       {long300, "AAAAAAAA"},
       At(31800, long300Bytes, 33000),
       "P2"},
      {"the long pattern alone is found in the next window",
       {long300},
       At(31800, long300Bytes, 33000),
       "P1"},
      // Seven literals are found through a window that reaches one byte past the record.
      {"seven elements end the file", {"41424344454647"}, "xxxxxABCDEFG", "P1"},
      {"seven elements end the first block", {"41424344454647"}, At(31993, "ABCDEFG", 32000), "P1"},
      {"seven elements one short of the end", {"41424344454647"}, "xxxxxABCDEF", ""},
      {"seven literals after a wildcard end the file", {"41??42434445464748"}, "xxA.BCDEFGH", "P1"},
      {"wildcard first element branches the key", {"??4243"}, "xxQBCxx", "P1"},
      {"wildcard second element branches the key", {"41??43"}, Hex("41 00 43"), "P1"},
      {"two wildcards in the key", {"????4344"}, Hex("FE FF 43 44"), "P1"},
      {"branched and literal keys keep load order", {"????43", "414243", "41??43"}, "ABC", "P3"},
      {"branched key still verifies the rest", {"??424344"}, "xBCx", ""},
      // A record found through bytes in its middle must still lose to, or beat, the others
      // by where it starts.
      {"a later start found first loses to an earlier start found later",
       {"414243??3031323334353637", "4430313233343536"},
       "xxABCD01234567xx",
       "P1"},
      {"the same in the other load order",
       {"4430313233343536", "414243??3031323334353637"},
       "xxABCD01234567xx",
       "P2"},
      {"one start, found through different bytes: the later record",
       {"4142434445464748", "414243??45464748494A4B4C"},
       "ABCDEFGHIJKL",
       "P2"},
      {"one start, found through different bytes: the other order",
       {"414243??45464748494A4B4C", "4142434445464748"},
       "ABCDEFGHIJKL",
       "P2"},
      // Records with no window of at most one wildcard are found through masked keys.
      {"a short record with wildcards", {"41??43??45"}, "xxA.C.Exx", "P1"},
      {"a short record with a fixed byte wrong", {"41??43??45"}, "xxA.C.Dxx", ""},
      {"a short record ends the file", {"41??43"}, "xxxA.C", "P1"},
      {"a short record would continue past the end", {"41??43??"}, "xxxA.C", ""},
      {"a short record straddles a block boundary",
       {"41??43??45"},
       At(31998, "A.C.E", 32100),
       "P1"},
      {"fixed bytes seven apart end the file", {"41????????????42"}, "xxA......B", "P1"},
      {"records that differ in a fixed byte", {"41??4344", "41??4345"}, "xA.CDx", "P1"},
      {"records that differ in a fixed byte, the other", {"41??4344", "41??4345"}, "xA.CEx", "P2"},
      {"a fixed byte against a wildcard: both match", {"41??4344", "41424344"}, "xABCDx", "P2"},
      {"a fixed byte against a wildcard: one matches", {"41??4344", "41424344"}, "xAXCDx", "P1"},
      {"a short record starting earlier wins over a window found first",
       {"4142434445464748", "31??33??35"},
       "1.3.5ABCDEFGH",
       "P2"},
      {"a short record starting later loses to a window",
       {"31??33??35", "4142434445464748"},
       "ABCDEFGH1.3.5",
       "P2"},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.label);
    const PatternTrie trie = MakeTrie(c.bodies);
    EXPECT_EQ(ScanBytes(trie, c.file), c.expected);
  }
}

TEST(MatcherTest, NoPatternsFindNothing) {
  const PatternTrie trie = MakeTrie({});
  EXPECT_EQ(ScanBytes(trie, "anything at all"), "");
}

// The lookup tables grow with what they hold, so that a trie of a few records (a small pattern
// file, each input of the matcher's fuzz target) is built without clearing the tables a large
// pattern file needs.
TEST(MatcherTest, TheTablesOfAFewRecordsAreSmall) {
  EXPECT_LT(PatternTrie().MemoryBytes(), 4096u);
  const PatternTrie trie = MakeTrie({"4B45535452454C4F4E", "61626364", "31323334353637"});
  EXPECT_LT(trie.MemoryBytes(), 16u * 1024);
  EXPECT_EQ(ScanBytes(trie, "..KESTRELON.."), "P1");
  EXPECT_EQ(ScanBytes(trie, "..abcd.."), "P2");
  EXPECT_EQ(ScanBytes(trie, "..1234567.."), "P3");
}

// The keys of masked records lie on fixed bytes within their records, under few, distinct masks,
// also for records that share no mask but the single byte: three fixed bytes each, every record
// spaced its own way.
TEST(MatcherTest, MaskedKeysLieOnFixedBytesUnderFewMasks) {
  std::mt19937 random(5);
  std::vector<std::vector<std::vector<uint16_t>>> sets(2);
  for (unsigned a = 1; a < 7; ++a) {
    for (unsigned b = a + 1; b < 8; ++b) {
      std::vector<uint16_t> elements(b + 1, PatternWildcard);
      elements[0] = elements[a] = elements[b] = static_cast<uint16_t>(random() % 256);
      sets[0].push_back(elements);
    }
  }
  for (int r = 0; r < 300; ++r) {
    std::vector<uint16_t> elements(1 + random() % 24);
    for (uint16_t& e : elements) e = random() % 2 != 0 ? PatternWildcard : random() % 256;
    elements[random() % elements.size()] = static_cast<uint16_t>(random() % 256);
    sets[1].push_back(elements);
  }
  for (const auto& records : sets) {
    std::vector<const std::vector<uint16_t>*> given;
    for (const auto& elements : records) given.push_back(&elements);
    const MaskedKeyPlan plan = PlanMaskedKeys(given);
    EXPECT_LE(plan.masks.size(), MaxKeyMasks);
    if (&records == &sets[0]) {
      EXPECT_NE(std::find(plan.masks.begin(), plan.masks.end(), KeyMask{1}), plan.masks.end());
    }
    for (size_t i = 0; i < plan.masks.size(); ++i) {
      EXPECT_EQ(plan.masks[i] & 1, 1);
      for (size_t j = 0; j < i; ++j) EXPECT_NE(plan.masks[i], plan.masks[j]);
    }
    ASSERT_EQ(plan.keys.size(), records.size());
    for (size_t r = 0; r < records.size(); ++r) {
      const MaskedKey& key = plan.keys[r];
      ASSERT_LT(key.maskIndex, plan.masks.size());
      uint64_t value = 0;
      for (unsigned i = 0; i < 8; ++i) {
        if ((plan.masks[key.maskIndex] >> i & 1) == 0) continue;
        ASSERT_LT(key.offset + i, records[r].size()) << "record " << r;
        ASSERT_NE(records[r][key.offset + i], PatternWildcard) << "record " << r;
        value |= uint64_t{records[r][key.offset + i]} << (8 * i);
      }
      EXPECT_EQ(key.value, value) << "record " << r;
    }
  }
}

// A record is found through its clean window unless each clean window holds a run of zeros, which
// every executable is full of: then a window with one wildcard is dearer by far only on paper.
TEST(MatcherTest, AnchorWindowsShunRunsOfZeros) {
  constexpr uint16_t W = PatternWildcard;
  const struct {
    const char* label;
    std::vector<uint16_t> elements;
    bool clean;  // whether the window chosen holds no wildcard
  } cases[] = {
      {"only clean window holds four zeros",
       {0xD0, 0x44, 0x89, 0xCF, 0xC7, 0x46, W, 0x00, 0x00, 0x00, 0x00, 0x99, 0xF7, 0xF9, 0x31, W,
        0x0F, 0x88},
       false},
      {"clean window of ordinary code",
       {0x48, 0x8B, 0x05, W, 0x48, 0x89, 0xC7, 0xE8, 0x3A, 0x91, 0xFF, 0xFF, 0x85, 0xC0},
       true},
      {"clean windows, one of them on zeros",
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x5D, 0x41, 0x5C, 0xC3, 0x0F, 0x1F, 0x40, 0x66, 0x90},
       true},
  };
  for (const auto& c : cases) {
    const std::optional<WindowAnchor> anchor = ChooseWindowAnchor(c.elements);
    ASSERT_TRUE(anchor) << c.label;
    EXPECT_EQ(anchor->wildcardAt < 0, c.clean) << c.label;
    for (uint32_t o = 0; o < 4; ++o) {
      const auto gram = std::vector<uint16_t>(c.elements.begin() + anchor->offset + o,
                                              c.elements.begin() + anchor->offset + o + 4);
      EXPECT_NE(gram, std::vector<uint16_t>(4, 0)) << c.label << " gram at " << o;
    }
  }
}

// Twenty-one records, each three fixed bytes spaced its own way, are each found.
TEST(MatcherTest, RecordsSpacedEachTheirOwnWayAreFound) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::vector<std::string> bodies;
  std::vector<std::string> occurrences;
  char letter = 'A';
  for (unsigned a = 1; a < 7; ++a) {
    for (unsigned b = a + 1; b < 8; ++b, ++letter) {
      std::string body;
      std::string occurrence;
      for (unsigned j = 0; j <= b; ++j) {
        const bool fixed = j == 0 || j == a || j == b;
        body += fixed ? std::string{Digits[letter >> 4], Digits[letter & 15]} : "??";
        occurrence += fixed ? letter : '.';
      }
      bodies.push_back(body);
      occurrences.push_back(occurrence);
    }
  }
  const PatternTrie trie = MakeTrie(bodies);
  for (size_t i = 0; i < occurrences.size(); ++i)
    EXPECT_EQ(ScanBytes(trie, "xx" + occurrences[i] + "xx"), "P" + std::to_string(i + 1));
}

TEST(MatcherTest, MultiPartGroupsCountInOrderWithinOneWindow) {
  PatternTrie trie;
  ASSERT_EQ(AddPattern(trie, "Group", "414141", 1, 2, 1), 0);
  ASSERT_EQ(AddPattern(trie, "Group", "424242", 1, 2, 2), 0);
  trie.BuildFailLinks();
  EXPECT_EQ(ScanBytes(trie, "AAA..BBB"), "Group");
  EXPECT_EQ(ScanBytes(trie, "BBB..AAA"), "");  // the second part before the first does not count
  EXPECT_EQ(ScanBytes(trie, At(40000, "BBB", 40010, '.').replace(100, 3, "AAA")), "");
}

TEST(MatcherTest, OnlyRegularFilesAreScanned) {
  const PatternTrie trie = MakeTrie({"414243"});
  test::ScratchFolder folder;
  const std::string fifo = folder.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ScanFileForMatch(fifo.c_str(), trie).found, nullptr);  // at once, never waiting
  EXPECT_EQ(ScanFileForMatch(folder.Path().c_str(), trie).found, nullptr);
  EXPECT_EQ(ScanFileForMatch(folder.File("absent").c_str(), trie).found, nullptr);
  EXPECT_EQ(ScanFileForMatch("/dev/zero", trie).found, nullptr);
}

}  // namespace
}  // namespace kestrelon::engine
