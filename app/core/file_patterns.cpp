/*
 * Matches file names against "*"/"?" patterns, ignoring ASCII case. FilePattern sorts each pattern
 * once by its shape, so the common "*.EXT" needs only a look at the two ends of a name; only
 * patterns with two or more "*" take the backtracking loop. ScanPatternSet files each pattern
 * under the last character a name must end in, so ForEachMatch tries one bucket plus the patterns
 * that can end in anything.
 */
#include "file_patterns.h"

#include <utility>

#include "platform/file_name.h"

namespace kestrelon {
namespace {

// A piece of a pattern without "*" against as many characters at the start of `name`.
bool PieceMatches(std::string_view name, std::string_view piece) {
  // The caller must ensure name holds at least piece.size() characters; "?" takes any one.
  for (std::size_t i = 0; i < piece.size(); ++i)
    if (piece[i] != '?' && AsciiUpper(piece[i]) != AsciiUpper(name[i])) return false;
  return true;
}

// Any number of "*": each first takes nothing, then one more character whenever the rest of
// the pattern fails.
bool MatchesWithStars(std::string_view name, std::string_view pattern) {
  // starP and starN remember the last "*" and the name position it began at; only that star is
  // ever backtracked.
  std::size_t n = 0, p = 0;
  std::size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || AsciiUpper(pattern[p]) == AsciiUpper(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  return FilePattern(std::string(pattern)).Matches(name);
}

FilePattern::FilePattern(std::string pattern)
    : pattern_(std::move(pattern)), star_(pattern_.find('*')) {
  // "*.*" counts as Every, so it also matches names with no dot.
  if (pattern_ == "*.*" || pattern_ == "*")
    shape_ = Shape::Every;
  else if (star_ == std::string::npos)
    shape_ = Shape::NoStar;
  else if (pattern_.find('*', star_ + 1) == std::string::npos)
    shape_ = Shape::OneStar;
  else
    shape_ = Shape::Stars;
}

bool FilePattern::Matches(std::string_view name) const {
  const std::string_view pattern = pattern_;
  switch (shape_) {
    case Shape::Every: return true;
    case Shape::NoStar: return name.size() == pattern.size() && PieceMatches(name, pattern);
    case Shape::OneStar: {
      // The head before the "*" and the tail after it, at the two ends of the name.
      const std::string_view head = pattern.substr(0, star_);
      const std::string_view tail = pattern.substr(star_ + 1);
      // The size check keeps head and tail from overlapping: "A*A" needs at least two characters,
      // so it rejects "A".
      return name.size() >= head.size() + tail.size() &&
             PieceMatches(name.substr(name.size() - tail.size()), tail) && PieceMatches(name, head);
    }
    case Shape::Stars: break;
  }
  return MatchesWithStars(name, pattern);
}

std::optional<char> FilePattern::LastCharacter() const {
  // An empty pattern has no last character, so it lands among the patterns tried for every name.
  if (shape_ == Shape::Every || pattern_.empty()) return std::nullopt;
  const char last = pattern_.back();
  if (last == '*' || last == '?') return std::nullopt;
  return AsciiUpper(last);
}

ScanPatternSet::ScanPatternSet(const std::vector<std::string>& patterns)
    : patterns_(patterns.begin(), patterns.end()) {
  for (uint32_t i = 0; i < patterns_.size(); ++i) {
    // A pattern whose end is "*" or "?" could take any last character, so it goes in
    // anyLastCharacter_.
    if (const auto last = patterns_[i].LastCharacter())
      byLastCharacter_[Key(*last)].push_back(i);
    else
      anyLastCharacter_.push_back(i);
  }
}

// The cast to unsigned char maps a negative char into 128..255, so it always indexes the 256
// buckets.
std::size_t ScanPatternSet::Key(char c) { return static_cast<unsigned char>(AsciiUpper(c)); }

}  // namespace kestrelon
