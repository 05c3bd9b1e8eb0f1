// The engine's matcher against the plain reference automaton, on many random pattern sets and
// files: short ones, long ones, and ones with patterns planted across the block boundaries and
// at the end. Small alphabets make keys collide, prefixes repeat and long patterns overlap, which
// is where order and window rules show. Families of sets aim at the parts of the sampled scan:
// windows that share grams, windows holding a wildcard, records only masked keys find, keys that
// many records share, records that differ in one element, and plants at every offset around the
// block boundary and the four-byte stride. Every comparison runs on each scan path the processor
// has.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "Engine/core/file_scanner.h"
#include "Engine/core/gram_scan.h"
#include "Engine/core/pattern_loader.h"
#include "Engine/core/pattern_trie.h"
#include "engine_test_support.h"
#include "reference_automaton.h"

namespace kestrelon::engine {
namespace {

using test::ReferencePattern;
using test::ReferenceWildcard;

constexpr size_t Block = 32000;

// What a family of random sets stresses.
enum class Family {
  Mixed,            // lengths from 3 to 600, a few wildcards, some copies
  SharedGrams,      // cut from one short base string: windows, grams and starts repeat
  WildcardWindows,  // a wildcard in every eight elements: no all-literal window
  MaskedKeys,       // short or wildcard-dense: no window of at most one wildcard
  SharedKeys,       // short wildcard-dense pieces of one base string: keys repeat
  NearTwins,        // short wildcard-dense records, half of them another changed in one element
  Boundaries,       // every plant within a few bytes of a block boundary or the end
};

class RandomCase {
 public:
  RandomCase(uint32_t seed, Family family = Family::Mixed) : random_(seed), family_(family) {
    const unsigned symbols = Chance(0.7) ? 2 + Below(3) : 256;
    for (unsigned i = 0; i < symbols; ++i)
      alphabet_.push_back(symbols == 256 ? static_cast<uint8_t>(i)
                                         : static_cast<uint8_t>(Below(256)));
    for (unsigned i = 0; i < 48; ++i) base_.push_back(Byte());
  }

  std::vector<ReferencePattern> MakePatterns(size_t count) {
    std::vector<ReferencePattern> patterns;
    for (size_t i = 0; i < count; ++i) {
      ReferencePattern pattern;
      pattern.name = "R" + std::to_string(i + 1);
      if (!patterns.empty() && Chance(CopyChance())) {
        pattern.elements = patterns[Below(static_cast<unsigned>(patterns.size()))].elements;
        if (family_ == Family::NearTwins)
          ChangeOneElement(pattern.elements);
        else if (Chance(0.5))
          pattern.elements.push_back(Byte());
      } else {
        pattern.elements = RandomElements();
      }
      patterns.push_back(std::move(pattern));
    }
    if (Chance(0.1)) AddGroup(patterns);
    return patterns;
  }

  std::string MakeFile(const std::vector<ReferencePattern>& patterns, size_t size) {
    std::string file;
    for (size_t i = 0; i < size; ++i) file += static_cast<char>(Byte());
    const unsigned plants = Below(4);
    for (unsigned p = 0; p < plants && !patterns.empty() && size > 0; ++p) {
      const ReferencePattern& pattern = patterns[Below(static_cast<unsigned>(patterns.size()))];
      if (pattern.elements.size() > size) continue;
      size_t at = Below(static_cast<unsigned>(size - pattern.elements.size() + 1));
      const size_t boundary = Block * (1 + Below(static_cast<unsigned>(size / Block + 1)));
      const bool atBoundary = family_ == Family::Boundaries || Chance(0.5);
      if (atBoundary && boundary < size + pattern.elements.size()) {
        // Ends just before, on, or just past the boundary, at every offset to the stride.
        const size_t shifted = boundary + Below(13) - pattern.elements.size() / 2 - 6;
        if (shifted + pattern.elements.size() <= size) at = shifted;
      } else if (family_ == Family::Boundaries || Chance(0.2)) {
        at =
            size - pattern.elements.size() -
            Below(std::min<unsigned>(4, static_cast<unsigned>(size - pattern.elements.size()) + 1));
      }
      for (size_t j = 0; j < pattern.elements.size(); ++j)
        if (pattern.elements[j] != ReferenceWildcard)
          file[at + j] = static_cast<char>(pattern.elements[j]);
    }
    return file;
  }

  unsigned Below(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(random_); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }

 private:
  uint8_t Byte() { return alphabet_[Below(static_cast<unsigned>(alphabet_.size()))]; }

  std::vector<uint16_t> RandomElements() {
    switch (family_) {
      case Family::SharedGrams: return SharedElements();
      case Family::WildcardWindows: return WildcardWindowElements();
      case Family::MaskedKeys:
      case Family::NearTwins: return MaskedKeyElements();
      case Family::SharedKeys: return SharedKeyElements();
      case Family::Mixed:
      case Family::Boundaries: break;
    }
    const double pick = std::uniform_real_distribution<double>(0, 1)(random_);
    const size_t length = pick < 0.75   ? 3 + Below(10)
                          : pick < 0.95 ? 13 + Below(70)
                                        : 200 + Below(400);
    std::vector<uint16_t> elements;
    for (size_t j = 0; j < length; ++j)
      elements.push_back(Chance(0.08) && j >= 3 ? ReferenceWildcard : Byte());
    // Now and then one key element is a wildcard; the reference branches it into 256 nodes.
    if (Chance(0.05)) elements[Below(3)] = ReferenceWildcard;
    return elements;
  }

  // A piece of the base string, now and then with one wildcard.
  std::vector<uint16_t> SharedElements() {
    const unsigned length = 3 + Below(30);
    const unsigned at = Below(static_cast<unsigned>(base_.size()) - length + 1);
    std::vector<uint16_t> elements(base_.begin() + at, base_.begin() + at + length);
    if (Chance(0.3)) elements[Below(length)] = ReferenceWildcard;
    return KeyedElements(std::move(elements));
  }

  // One wildcard in every eight elements, and now and then a second close to it.
  std::vector<uint16_t> WildcardWindowElements() {
    const unsigned length = 8 + Below(24);
    const unsigned phase = Below(8);
    std::vector<uint16_t> elements;
    for (unsigned j = 0; j < length; ++j)
      elements.push_back(j % 8 == phase ? ReferenceWildcard : Byte());
    if (Chance(0.2)) elements[Below(length)] = ReferenceWildcard;
    return KeyedElements(std::move(elements));
  }

  // Seven elements or fewer, or wildcards every few elements. At most one wildcard in the key
  // keeps the reference's branched nodes few.
  std::vector<uint16_t> MaskedKeyElements() {
    const bool shortOne = Chance(0.5);
    const unsigned length = shortOne ? 3 + Below(5) : 8 + Below(10);
    const double wildcards = shortOne ? 0.15 : 0.45;
    std::vector<uint16_t> elements;
    for (unsigned j = 0; j < length; ++j)
      elements.push_back(j >= 3 && Chance(wildcards) ? ReferenceWildcard : Byte());
    if (Chance(0.3)) elements[Below(3)] = ReferenceWildcard;
    return elements;
  }

  // A piece of the base string of up to twelve elements, a third of them wildcards after the
  // first, at most one of them in the key.
  std::vector<uint16_t> SharedKeyElements() {
    const unsigned length = 3 + Below(10);
    const unsigned at = Below(static_cast<unsigned>(base_.size()) - length + 1);
    std::vector<uint16_t> elements(base_.begin() + at, base_.begin() + at + length);
    bool keyWildcard = false;
    for (unsigned j = 1; j < length; ++j) {
      if (!Chance(0.35) || (j < 3 && keyWildcard)) continue;
      keyWildcard = keyWildcard || j < 3;
      elements[j] = ReferenceWildcard;
    }
    return elements;
  }

  double CopyChance() const {
    switch (family_) {
      case Family::SharedGrams: return 0.25;
      case Family::NearTwins: return 0.5;
      case Family::Mixed:
      case Family::WildcardWindows:
      case Family::MaskedKeys:
      case Family::SharedKeys:
      case Family::Boundaries: break;
    }
    return 0.1;
  }

  // A fixed byte becomes another or a wildcard, or a wildcard a fixed byte; in the key only
  // fixed bytes change, so that the key keeps its literal and the reference its few nodes.
  void ChangeOneElement(std::vector<uint16_t>& elements) {
    const unsigned j = Below(static_cast<unsigned>(elements.size()));
    uint16_t& element = elements[j];
    if (element == ReferenceWildcard) {
      if (j >= 3) element = Byte();
    } else if (j >= 3 && Chance(0.3)) {
      element = ReferenceWildcard;
    } else {
      element = OtherByte(static_cast<uint8_t>(element));
    }
  }

  // A byte of the alphabet other than `byte` where there is one.
  uint8_t OtherByte(uint8_t byte) {
    for (int tries = 0; tries < 16; ++tries)
      if (const uint8_t other = Byte(); other != byte) return other;
    return static_cast<uint8_t>(byte + 1);
  }

  // The elements with a literal among the first three, which every record needs.
  std::vector<uint16_t> KeyedElements(std::vector<uint16_t> elements) {
    if (elements[0] == ReferenceWildcard && elements[1] == ReferenceWildcard &&
        elements[2] == ReferenceWildcard)
      elements[Below(3)] = Byte();
    return elements;
  }

  void AddGroup(std::vector<ReferencePattern>& patterns) {
    const uint16_t parts = static_cast<uint16_t>(2 + Below(2));
    for (uint16_t part = 1; part <= parts; ++part) {
      ReferencePattern pattern;
      pattern.name = "G" + std::to_string(part);
      pattern.elements = RandomElements();
      pattern.group = 1;
      pattern.totalParts = parts;
      pattern.partOrdinal = Chance(0.8) ? part : static_cast<uint16_t>(1 + Below(parts));
      patterns.insert(patterns.begin() + Below(static_cast<unsigned>(patterns.size() + 1)),
                      std::move(pattern));
    }
  }

  std::mt19937 random_;
  Family family_;
  std::vector<uint8_t> alphabet_;
  std::vector<uint16_t> base_;
};

// The scan paths this processor can run; the scalar one always.
std::vector<GramScanPath> ScanPaths() {
  std::vector<GramScanPath> paths;
  for (GramScanPath path : AllGramScanPaths)
    if (CpuSupports(path)) paths.push_back(path);
  return paths;
}

PatternTrie EngineTrie(const std::vector<ReferencePattern>& patterns) {
  PatternTrie trie;
  for (const ReferencePattern& p : patterns)
    EXPECT_EQ(AddPattern(trie, p.name, test::PatternHexText(p.elements), p.group, p.totalParts,
                         p.partOrdinal),
              0);
  trie.BuildFailLinks();
  return trie;
}

// Compares on every scan path; returns whether the reference found a pattern.
bool ExpectSameReport(PatternTrie& trie, const test::ReferenceAutomaton& reference,
                      const std::string& file, const std::string& path) {
  test::WriteBytes(path, file);
  const std::string* expected = reference.Scan(file);
  for (GramScanPath scanPath : ScanPaths()) {
    EXPECT_TRUE(trie.SetScanPath(scanPath));
    const std::string* actual = ScanFileForMatch(path.c_str(), trie).found;
    EXPECT_EQ(actual != nullptr ? *actual : "-", expected != nullptr ? *expected : "-")
        << "file of " << file.size() << " bytes, " << GramScanPathName(scanPath) << " scan";
  }
  return expected != nullptr;
}

TEST(MatcherReferenceTest, RandomPatternSetsAndFiles) {
  test::ScratchFolder folder;
  const std::string path = folder.File("scan");
  int found = 0;
  int clean = 0;
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomCase random(seed);
    const std::vector<ReferencePattern> patterns = random.MakePatterns(1 + random.Below(40));
    PatternTrie trie = EngineTrie(patterns);
    const test::ReferenceAutomaton reference(patterns);
    for (size_t size : {size_t{random.Below(64)}, size_t{1000 + random.Below(4000)},
                        size_t{2 * Block + random.Below(40000)}})
      (ExpectSameReport(trie, reference, random.MakeFile(patterns, size), path) ? found : clean)++;
    if (HasFailure()) return;
  }
  // Both outcomes must be common, or the comparison says little.
  EXPECT_GT(found, 100);
  EXPECT_GT(clean, 50);
}

// Every record of three to nine elements, with its wildcards in every placement (at most one of
// them in the key), beside a twin changed in one fixed byte: each is found where it is planted,
// in a short file and across a block boundary.
TEST(MatcherReferenceTest, ShortRecordsWithWildcardsInEveryPlace) {
  test::ScratchFolder folder;
  const std::string path = folder.File("scan");
  std::mt19937 random(11);
  const auto byte = [&random] { return static_cast<uint8_t>(random() % 256); };
  int placements = 0;
  int foundAsPlanted = 0;
  for (unsigned length = 3; length <= 9; ++length) {
    for (unsigned wildcards = 0; wildcards < (1u << length); ++wildcards) {
      if (std::popcount(wildcards & 7u) > 1) continue;  // at most one wildcard in the key
      SCOPED_TRACE("length " + std::to_string(length) + ", wildcards " + std::to_string(wildcards));
      ReferencePattern record{{}, "Record"};
      for (unsigned j = 0; j < length; ++j)
        record.elements.push_back((wildcards >> j & 1) != 0 ? ReferenceWildcard : byte());
      ReferencePattern twin = record;
      twin.name = "Twin";
      const auto fixed =
          static_cast<unsigned>(std::find_if(twin.elements.rbegin(), twin.elements.rend(),
                                             [](uint16_t e) { return e != ReferenceWildcard; }) -
                                twin.elements.rbegin());
      uint16_t& changed = twin.elements[length - 1 - fixed];
      changed = static_cast<uint16_t>((changed + 1) % 256);
      const std::vector<ReferencePattern> patterns = {twin, record};
      PatternTrie trie = EngineTrie(patterns);
      const test::ReferenceAutomaton reference(patterns);
      for (const auto& [planted, size, at] :
           {std::tuple{&record, size_t{64}, size_t{random() % (64 - length + 1)}},
            std::tuple{&record, Block + 100, Block - 1 - random() % length},
            std::tuple{&twin, size_t{64}, size_t{64 - length}}}) {
        std::string file(size, '\0');
        for (char& c : file) c = static_cast<char>(byte());
        for (unsigned j = 0; j < length; ++j)
          if (planted->elements[j] != ReferenceWildcard)
            file[at + j] = static_cast<char>(planted->elements[j]);
        ExpectSameReport(trie, reference, file, path);
        const std::string* name = reference.Scan(file);
        foundAsPlanted += name != nullptr && *name == planted->name;
      }
      ++placements;
      if (HasFailure()) return;
    }
  }
  EXPECT_EQ(placements, 508);
  // Records of two or three fixed bytes now and then match the random bytes before the plant.
  EXPECT_GT(foundAsPlanted, 3 * placements * 9 / 10);
}

struct FamilyCase {
  const char* label;
  Family family;
  bool needsMaskedKeys;  // whether its sets must reach the masked-key pass
};

void PrintTo(const FamilyCase& c, std::ostream* out) { *out << c.label; }

class MatcherFamilyTest : public testing::TestWithParam<FamilyCase> {};

TEST_P(MatcherFamilyTest, AgreesWithTheReference) {
  test::ScratchFolder folder;
  const std::string path = folder.File("scan");
  int found = 0;
  int clean = 0;
  int withMaskedKeys = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomCase random(seed, GetParam().family);
    const std::vector<ReferencePattern> patterns = random.MakePatterns(1 + random.Below(60));
    PatternTrie trie = EngineTrie(patterns);
    withMaskedKeys += !trie.MaskedPass().Empty();
    const test::ReferenceAutomaton reference(patterns);
    for (size_t size : {size_t{8 + random.Below(64)}, size_t{Block + random.Below(200)},
                        size_t{3 * Block + random.Below(100)}})
      (ExpectSameReport(trie, reference, random.MakeFile(patterns, size), path) ? found : clean)++;
    if (HasFailure()) return;
  }
  EXPECT_GT(found, 40);
  EXPECT_GT(clean, 5);
  if (GetParam().needsMaskedKeys) {
    EXPECT_GT(withMaskedKeys, 50);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Families, MatcherFamilyTest,
    testing::Values(FamilyCase{"SharedGrams", Family::SharedGrams, false},
                    FamilyCase{"WildcardWindows", Family::WildcardWindows, false},
                    FamilyCase{"MaskedKeys", Family::MaskedKeys, true},
                    FamilyCase{"SharedKeys", Family::SharedKeys, true},
                    FamilyCase{"NearTwins", Family::NearTwins, true},
                    FamilyCase{"Boundaries", Family::Boundaries, false}),
    [](const testing::TestParamInfo<FamilyCase>& param) { return std::string(param.param.label); });

// Records that no window singles out, few among many that one does, or many of them: the few are
// filtered on their own by nibble tables, the many by the pair filter in place of the hashed probe
// (their random bytes make rare pairs), which then takes the windowed records too, and all report
// what the reference does, planted or not, on every scan path.
struct MaskedProbeCase {
  const char* label;
  unsigned windowed;    // records of 16 to 40 fixed bytes
  unsigned windowless;  // records with a wildcard in every fourth element from the fourth on
  MaskedKeyPass::Probe probe;
  bool pairFiltered;
  bool gramScan;  // whether any record is left to its window
};

void PrintTo(const MaskedProbeCase& c, std::ostream* out) { *out << c.label; }

class MatcherMaskedProbeTest : public testing::TestWithParam<MaskedProbeCase> {};

TEST_P(MatcherMaskedProbeTest, AgreesWithTheReference) {
  test::ScratchFolder folder;
  const std::string path = folder.File("scan");
  std::mt19937 random(23);
  const auto byte = [&random] { return static_cast<uint16_t>(random() % 256); };
  std::vector<ReferencePattern> patterns;
  const unsigned count = GetParam().windowed + GetParam().windowless;
  for (unsigned i = 0; i < count; ++i) {
    ReferencePattern pattern{{}, "R" + std::to_string(i + 1)};
    const auto length = static_cast<unsigned>(16 + random() % 25);
    const bool windowless = i >= GetParam().windowed;
    for (unsigned j = 0; j < length; ++j)
      pattern.elements.push_back(windowless && j % 4 == 3 ? ReferenceWildcard : byte());
    patterns.push_back(std::move(pattern));
  }
  PatternTrie trie = EngineTrie(patterns);
  ASSERT_FALSE(trie.MaskedPass().Empty());
  EXPECT_EQ(trie.MaskedPass().ProbeKind(), GetParam().probe);
  EXPECT_EQ(trie.MaskedPass().PairFiltered(), GetParam().pairFiltered);
  EXPECT_EQ(!trie.Windows().Empty(), GetParam().gramScan);
  const test::ReferenceAutomaton reference(patterns);
  int found = 0;
  for (unsigned round = 0; round < 40; ++round) {
    std::string file(round % 2 == 0 ? 3000 : Block + 500, '\0');
    for (char& c : file) c = static_cast<char>(byte());
    // A windowless record (changed in one fixed byte every fourth round), or any record, planted
    // across the block boundary, at the end, at the start, or anywhere.
    const ReferencePattern& planted =
        patterns[round % 3 == 0 ? random() % count
                                : GetParam().windowed + random() % GetParam().windowless];
    const size_t length = planted.elements.size();
    const size_t at = round % 5 == 0 && file.size() > Block ? Block - length / 2
                      : round % 5 == 1                      ? file.size() - length
                      : round % 10 == 2                     ? 0
                                                            : random() % (file.size() - length);
    for (size_t j = 0; j < length; ++j)
      if (planted.elements[j] != ReferenceWildcard)
        file[at + j] = static_cast<char>(planted.elements[j]);
    if (round % 4 == 3) file[at + length - 1] = static_cast<char>(file[at + length - 1] ^ 1);
    found += ExpectSameReport(trie, reference, file, path);
    if (HasFailure()) return;
  }
  EXPECT_GT(found, 20);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, MatcherMaskedProbeTest,
    testing::Values(
        MaskedProbeCase{"FewAmongMany", 300, 6, MaskedKeyPass::Probe::Nibbles, false, true},
        MaskedProbeCase{"ManyWindowless", 0, 1500, MaskedKeyPass::Probe::HashedBitmap, true, false},
        MaskedProbeCase{"WindowedAmongMany", 600, 1200, MaskedKeyPass::Probe::HashedBitmap, true,
                        false}),
    [](const testing::TestParamInfo<MaskedProbeCase>& param) {
      return std::string(param.param.label);
    });

TEST(MatcherScanPathTest, ThePlainPathIsAlwaysThereAndTheBestIsChosen) {
  PatternTrie trie;
  EXPECT_TRUE(CpuSupports(GramScanPath::Scalar));
  EXPECT_EQ(trie.ScanPath(), BestGramScanPath());
  EXPECT_TRUE(CpuSupports(trie.ScanPath()));
  EXPECT_TRUE(trie.SetScanPath(GramScanPath::Scalar));
  EXPECT_EQ(trie.ScanPath(), GramScanPath::Scalar);
  for (GramScanPath path : AllGramScanPaths) {
    const GramScanPath before = trie.ScanPath();
    EXPECT_EQ(trie.SetScanPath(path), CpuSupports(path));
    EXPECT_EQ(trie.ScanPath(), CpuSupports(path) ? path : before);
  }
  std::string paths;
  for (GramScanPath path : ScanPaths())
    paths += std::string(paths.empty() ? "" : " ") + GramScanPathName(path);
  RecordProperty("scan_paths", paths);
}

}  // namespace
}  // namespace kestrelon::engine
