// The engine's matcher against the plain reference automaton, on many random pattern sets and
// files: short ones, long ones, and ones with patterns planted across the block boundaries and
// at the end. Small alphabets make keys collide, prefixes repeat and long patterns overlap, which
// is where order and window rules show.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "file_scanner.h"
#include "pattern_loader.h"
#include "pattern_trie.h"
#include "reference_automaton.h"

namespace kestrelon::engine {
namespace {

using test::ReferencePattern;
using test::ReferenceWildcard;

constexpr size_t Block = 32000;

class RandomCase {
 public:
  explicit RandomCase(uint32_t seed) : random_(seed) {
    const unsigned symbols = Chance(0.7) ? 2 + Below(3) : 256;
    for (unsigned i = 0; i < symbols; ++i)
      alphabet_.push_back(symbols == 256 ? static_cast<uint8_t>(i)
                                         : static_cast<uint8_t>(Below(256)));
  }

  std::vector<ReferencePattern> MakePatterns(size_t count) {
    std::vector<ReferencePattern> patterns;
    for (size_t i = 0; i < count; ++i) {
      ReferencePattern pattern;
      pattern.name = "R" + std::to_string(i + 1);
      if (!patterns.empty() && Chance(0.1)) {
        pattern.elements = patterns[Below(static_cast<unsigned>(patterns.size()))].elements;
        if (Chance(0.5)) pattern.elements.push_back(Byte());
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
      if (Chance(0.5) && boundary < size + pattern.elements.size()) {
        const size_t shifted = boundary + Below(7) - pattern.elements.size() / 2 - 3;
        if (shifted + pattern.elements.size() <= size) at = shifted;
      } else if (Chance(0.2)) {
        at = size - pattern.elements.size();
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
  std::vector<uint8_t> alphabet_;
};

PatternTrie EngineTrie(const std::vector<ReferencePattern>& patterns) {
  PatternTrie trie;
  for (const ReferencePattern& p : patterns)
    EXPECT_EQ(AddPattern(trie, p.name, test::PatternHexText(p.elements), p.group, p.totalParts,
                         p.partOrdinal),
              0);
  trie.BuildFailLinks();
  return trie;
}

// Returns whether the reference found a pattern.
bool ExpectSameReport(const PatternTrie& trie, const test::ReferenceAutomaton& reference,
                      const std::string& file, const std::string& path) {
  test::WriteBytes(path, file);
  const std::string* expected = reference.Scan(file);
  const std::string* actual = ScanFileForMatch(path.c_str(), trie);
  EXPECT_EQ(actual != nullptr ? *actual : "-", expected != nullptr ? *expected : "-")
      << "file of " << file.size() << " bytes";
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
    const PatternTrie trie = EngineTrie(patterns);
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

}  // namespace
}  // namespace kestrelon::engine
