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

// Tries the candidates of one start in order; spans are merged highest record index first.
const std::string* TryCandidates(const uint8_t* window, size_t start, size_t validEnd,
                                 const PatternTrie& trie, GroupCounters& groups) {
  CandidateSpan spans[MaxCandidateSpans];
  const unsigned count = trie.Candidates(window + start, validEnd - start, spans);
  const bool headInRange = start + 8 <= validEnd;
  auto accept = [&](uint32_t index) -> const std::string* {
    if (headInRange && !trie.HeadMatches(index, window + start)) return nullptr;
    const CompiledPattern& pattern = trie.Pattern(index);
    if (!VerifyCandidate(window, start, validEnd, trie, pattern)) return nullptr;
    return pattern.group == 0 || groups.Completes(pattern) ? pattern.name : nullptr;
  };
  if (count == 1) {  // the common case needs no merge
    for (const uint32_t* id = spans[0].begin; id != spans[0].end; ++id)
      if (const std::string* name = accept(*id)) return name;
    return nullptr;
  }
  for (;;) {
    unsigned best = count;
    for (unsigned s = 0; s < count; ++s) {
      if (spans[s].begin == spans[s].end) continue;
      if (best == count || *spans[s].begin > *spans[best].begin) best = s;
    }
    if (best == count) return nullptr;
    if (const std::string* name = accept(*spans[best].begin++)) return name;
  }
}

}  // namespace

bool VerifyCandidate(const uint8_t* window, size_t start, size_t validEnd,
                     const PatternTrie& trie, const CompiledPattern& pattern) {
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
  GroupCounters groups(trie);
  // The filters read eight bytes from each start; the last starts of the range are tried with
  // what is left.
  constexpr size_t FilterReach = 8;
  size_t start = validBegin;
  for (; start + FilterReach <= validEnd; ++start) {
    if (!trie.MayStartAt(window + start)) continue;
    if (const std::string* name = TryCandidates(window, start, validEnd, trie, groups))
      return name;
  }
  for (; start + PatternKeyLength <= validEnd; ++start) {
    if (!trie.MayStartNearEnd(window + start, validEnd - start)) continue;
    if (const std::string* name = TryCandidates(window, start, validEnd, trie, groups))
      return name;
  }
  return nullptr;
}

}  // namespace kestrelon::engine
