// The scan patterns against a plain recursive matcher, on many random names and patterns: the
// shortcuts for patterns with one "*" or none, and the sorting of a scan's patterns by the last
// character of a name, must never change which names a pattern takes.
#include "app/core/file_patterns.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace kestrelon {
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// "*" takes any run of characters, "?" any one, every other character itself in either case.
bool Reference(std::string_view name, std::string_view pattern) {
  if (pattern.empty()) return name.empty();
  if (pattern[0] == '*')
    return Reference(name, pattern.substr(1)) ||
           (!name.empty() && Reference(name.substr(1), pattern));
  return !name.empty() && (pattern[0] == '?' || Upper(pattern[0]) == Upper(name[0])) &&
         Reference(name.substr(1), pattern.substr(1));
}

std::string RandomText(std::mt19937& random, std::string_view alphabet, std::size_t longest) {
  std::string text(random() % (longest + 1), ' ');
  for (char& c : text) c = alphabet[random() % alphabet.size()];
  return text;
}

TEST(ScanPatterns, MatchWhatThePlainWildcardRuleMatches) {
  std::mt19937 random(20261216);
  // A small alphabet, so that names and patterns meet often; "z" and "Z" never differ.
  constexpr std::string_view NameCharacters = "aAbB.zZ";
  constexpr std::string_view PatternCharacters = "aAbB.zZ**?";
  std::vector<std::string> fixed = {"*.*", "*", "*.EXE", "*.b", "a*", "a*b", "*a*", "?", "", "**"};
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> patterns = fixed;
    for (int i = 0; i < 12; ++i) patterns.push_back(RandomText(random, PatternCharacters, 6));
    const ScanPatternSet set(patterns);
    ASSERT_EQ(set.size(), patterns.size());
    for (int n = 0; n < 40; ++n) {
      const std::string name = RandomText(random, NameCharacters, 8);
      std::set<std::size_t> expected;
      for (std::size_t p = 0; p < patterns.size(); ++p) {
        const bool matches = patterns[p] == "*.*" || Reference(name, patterns[p]);
        ASSERT_EQ(MatchesPattern(name, patterns[p]), matches) << name << " ~ " << patterns[p];
        if (matches) expected.insert(p);
      }
      std::multiset<std::size_t> found;
      set.ForEachMatch(name, [&](std::size_t p) { found.insert(p); });
      ASSERT_EQ(found, std::multiset<std::size_t>(expected.begin(), expected.end())) << name;
    }
  }
}

}  // namespace
}  // namespace kestrelon
