#include "window_matcher.h"

#include <cstring>
#include <vector>

namespace kestrelon::engine {
namespace {

// Progress of the multi-part groups within one window; made only when the trie has groups.
class GroupCounters {
 public:
  explicit GroupCounters(const PatternTrie& trie) : groupCount_(trie.GroupCount()) {}

  // Whether a verified record completes its group.
  bool Completes(const CompiledPattern& pattern) {
    if (counters_.empty()) counters_.assign(groupCount_ + 1, 0);
    uint32_t& counter = counters_[pattern.group];
    if (pattern.partOrdinal != counter + 1) return false;
    ++counter;
    return counter == pattern.totalParts;
  }

 private:
  uint32_t groupCount_;
  std::vector<uint32_t> counters_;
};

// The search of one window: candidates arrive by the position of their anchor, so a verified
// start is only final once no anchor of an earlier start can still come.
class WindowSearch {
 public:
  WindowSearch(const uint8_t* window, size_t validBegin, size_t validEnd, const PatternTrie& trie)
      : window_(window), validBegin_(validBegin), validEnd_(validEnd), trie_(trie), groups_(trie) {}

  // Whether nothing seen from position p on can change the result.
  bool Done(size_t p) const {
    return found_ != nullptr && p > bestStart_ + trie_.MaxAnchorOffset();
  }
  const std::string* Found() const { return found_; }

  // Tries the candidates at position p; spans are merged highest record index first, which is
  // the order of one start when there is no look-ahead.
  void TryCandidates(size_t p) {
    CandidateSpan spans[MaxCandidateSpans];
    const unsigned count = trie_.Candidates(window_ + p, validEnd_ - p, spans);
    if (count == 1) {  // the common case needs no merge
      for (const uint32_t* id = spans[0].begin; id != spans[0].end; ++id)
        if (Offer(p, *id)) return;
      return;
    }
    for (;;) {
      unsigned best = count;
      for (unsigned s = 0; s < count; ++s) {
        if (spans[s].begin == spans[s].end) continue;
        if (best == count || *spans[s].begin > *spans[best].begin) best = s;
      }
      if (best == count) return;
      if (Offer(p, *spans[best].begin++)) return;
    }
  }

 private:
  // Verifies a candidate that beats the best so far; true when the rest of position p cannot.
  bool Offer(size_t p, uint32_t index) {
    const uint32_t offset = trie_.AnchorOffset(index);
    if (p - validBegin_ < offset) return false;
    const size_t start = p - offset;
    if (found_ != nullptr && (start > bestStart_ || (start == bestStart_ && index < bestIndex_)))
      return false;
    const CompiledPattern& pattern = trie_.Pattern(index);
    if (start + pattern.length > validEnd_) return false;
    if (start + 8 <= validEnd_ && !trie_.HeadMatches(index, window_ + start)) return false;
    if (!VerifyCandidate(window_, start, validEnd_, trie_, pattern)) return false;
    if (pattern.group != 0 && !groups_.Completes(pattern)) return false;
    found_ = pattern.name;
    bestStart_ = start;
    bestIndex_ = index;
    return trie_.MaxAnchorOffset() == 0;
  }

  const uint8_t* window_;
  size_t validBegin_;
  size_t validEnd_;
  const PatternTrie& trie_;
  GroupCounters groups_;
  const std::string* found_ = nullptr;
  size_t bestStart_ = 0;
  uint32_t bestIndex_ = 0;
};

}  // namespace

bool VerifyCandidate(const uint8_t* window, size_t start, size_t validEnd, const PatternTrie& trie,
                     const CompiledPattern& pattern) {
  if (start + pattern.length > validEnd) return false;
  const size_t tailLength = pattern.length - PatternKeyLength;
  if (tailLength == 0) return true;
  const uint8_t* bytes = window + start + PatternKeyLength;
  const uint8_t* values = trie.TailValues(pattern);
  if (!pattern.tailHasWildcards) return std::memcmp(bytes, values, tailLength) == 0;
  const uint8_t* masks = trie.TailMasks(pattern);
  for (size_t j = 0; j < tailLength; ++j)
    if ((bytes[j] & masks[j]) != values[j]) return false;
  return true;
}

const std::string* MatchWindow(const uint8_t* window, size_t validBegin, size_t validEnd,
                               const PatternTrie& trie) {
  if (validEnd < validBegin + PatternKeyLength) return nullptr;
  WindowSearch search(window, validBegin, validEnd, trie);
  // The filters read eight bytes from each position; the last positions of the range are tried
  // with what is left.
  constexpr size_t FilterReach = 8;
  size_t p = validBegin;
  for (; p + FilterReach <= validEnd && !search.Done(p); ++p)
    if (trie.MayStartAt(window + p)) search.TryCandidates(p);
  for (; p + PatternKeyLength <= validEnd && !search.Done(p); ++p)
    if (trie.MayStartNearEnd(window + p, validEnd - p)) search.TryCandidates(p);
  return search.Found();
}

}  // namespace kestrelon::engine
