// Scan patterns: file-name patterns with "*" and "?", matched without regard to ASCII case, as
// the shell matches them ("*.*" matches every name, with or without a dot).
//
// Every name of every folder a scan walks meets every one of its patterns, so a pattern is
// looked at once, not for every name: nearly all scan patterns have one "*" at most ("*.EXE"),
// which makes a match a look at the two ends of the name, and the patterns of a scan are sorted
// by the last character a name must have, so that a name meets only the few patterns that can
// take it.
#ifndef KESTRELON_APP_CORE_FILE_PATTERNS_H
#define KESTRELON_APP_CORE_FILE_PATTERNS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelon {

// Case-blind match of a file name against a pattern with "*" and "?".
bool MatchesPattern(std::string_view name, std::string_view pattern);

// One pattern, ready to be matched against many names.
class FilePattern {
 public:
  explicit FilePattern(std::string pattern);
  bool Matches(std::string_view name) const;
  // The character (in upper case) that every name it matches ends in, if there is one.
  std::optional<char> LastCharacter() const;

 private:
  enum class Shape { Every, NoStar, OneStar, Stars };
  std::string pattern_;
  std::size_t star_;  // the first "*"
  Shape shape_;
};

// The patterns of one scan, by their place in the list.
class ScanPatternSet {
 public:
  explicit ScanPatternSet(const std::vector<std::string>& patterns);
  std::size_t size() const { return patterns_.size(); }

  // Calls found(i) for each pattern i that the name matches (in no particular order).
  template <typename Found>
  void ForEachMatch(std::string_view name, Found&& found) const {
    if (!name.empty()) Try(byLastCharacter_[Key(name.back())], name, found);
    Try(anyLastCharacter_, name, found);
  }

 private:
  static std::size_t Key(char c);
  template <typename Found>
  void Try(const std::vector<uint32_t>& candidates, std::string_view name, Found& found) const {
    for (const uint32_t i : candidates)
      if (patterns_[i].Matches(name)) found(i);
  }

  std::vector<FilePattern> patterns_;
  std::array<std::vector<uint32_t>, 256> byLastCharacter_;
  std::vector<uint32_t> anyLastCharacter_;
};

}  // namespace kestrelon

#endif
