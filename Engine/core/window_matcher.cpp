#include "window_matcher.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kestrelon::engine {
namespace {

// Progress of the multi-part groups within one window; made only when a window holds parts.
class GroupCounters {
 public:
  explicit GroupCounters(const PatternTrie& trie) : counters_(trie.GroupCount() + 1, 0) {}

  // Whether a verified record completes its group.
  bool Completes(const CompiledPattern& pattern) {
    uint32_t& counter = counters_[pattern.group];
    if (pattern.partOrdinal != counter + 1) return false;
    ++counter;
    return counter == pattern.totalParts;
  }

 private:
  std::vector<uint32_t> counters_;
};

constexpr size_t EightElements = sizeof(uint64_t);

// Whether the eight bytes at `bytes` match eight elements of a record's tail.
bool EightMatch(const uint8_t* bytes, const uint8_t* values, const uint8_t* masks) {
  uint64_t got;
  uint64_t value;
  uint64_t mask;
  std::memcpy(&got, bytes, sizeof got);
  std::memcpy(&value, values, sizeof value);
  std::memcpy(&mask, masks, sizeof mask);
  return (got & mask) == value;
}

// The bytes of a window that lie within its record: the last may reach one past the end.
constexpr size_t MinWindowReach = AnchorWindowLength - 1;

// A verified record at a start.
struct Match {
  size_t start = 0;
  uint32_t index = 0;
};

// Whether a match at (start, index) is reported before one at `than`: the lower start, and at
// one start the record inserted last.
bool ComesBefore(size_t start, uint32_t index, const Match& than) {
  return start < than.start || (start == than.start && index > than.index);
}

// The search of one window: candidates arrive by the position of their anchor, not of their
// start, so a verified start is only final once no anchor of an earlier start can still come.
class WindowSearch {
 public:
  WindowSearch(const uint8_t* window, size_t validBegin, size_t validEnd, const PatternTrie& trie)
      : window_(window), validBegin_(validBegin), validEnd_(validEnd), trie_(trie) {}

  // The sampled gram scan over the windows of the anchors.
  void ScanWindows() {
    const WindowAnchorIndex& windows = trie_.Windows();
    if (windows.Empty() || validEnd_ - validBegin_ < MinWindowReach) return;
    // A window at a can match when a + 7 <= validEnd, and is seen from a sampled q of a..a+3.
    scanLimit_ = validEnd_ - MinWindowReach + GramStride;
    ScanSampledGrams(trie_.ScanPath(), window_, validBegin_, scanLimit_, validEnd_,
                     windows.GramBitmap(), &WindowSearch::OnGramHit, this);
  }

  // The probe of every position under the masks of the masked pass.
  void ScanMaskedKeys() {
    const MaskedKeyPass& pass = trie_.MaskedPass();
    if (pass.Empty() || validEnd_ - validBegin_ < pass.MinKeySpan()) return;
    scanLimit_ = std::min(validEnd_ - pass.MinKeySpan() + 1, Reach(1));
    pass.Scan(trie_.ScanPath(), window_, validBegin_, scanLimit_, validEnd_,
              &WindowSearch::OnMaskedKeyHit, this);
  }

  // The record reported for the window, once both scans are done.
  const std::string* Result() {
    if (groupParts_.empty()) return found_;
    std::sort(groupParts_.begin(), groupParts_.end(),
              [](const Match& a, const Match& b) { return ComesBefore(a.start, a.index, b); });
    groupParts_.erase(std::unique(groupParts_.begin(), groupParts_.end(),
                                  [](const Match& a, const Match& b) {
                                    return a.start == b.start && a.index == b.index;
                                  }),
                      groupParts_.end());
    GroupCounters counters(trie_);
    for (const Match& part : groupParts_) {
      if (found_ != nullptr && !ComesBefore(part.start, part.index, best_)) break;
      const CompiledPattern& pattern = trie_.Pattern(part.index);
      if (counters.Completes(pattern)) return pattern.name;
    }
    return found_;
  }

 private:
  static size_t OnGramHit(void* context, size_t q) {
    auto& search = *static_cast<WindowSearch*>(context);
    search.TryWindowStarts(q);
    search.scanLimit_ = std::min(search.scanLimit_, search.Reach(GramStride));
    return search.scanLimit_;
  }

  static size_t OnMaskedKeyHit(void* context, size_t q, unsigned masks) {
    auto& search = *static_cast<WindowSearch*>(context);
    search.TryMaskedKeys(q, masks);
    search.scanLimit_ = std::min(search.scanLimit_, search.Reach(1));
    return search.scanLimit_;
  }

  // The first position past those from which an earlier start (or the same start of a later
  // record) can still be found, for a scan seeing each anchor from `span` positions.
  size_t Reach(size_t span) const {
    if (found_ == nullptr) return SIZE_MAX;
    return best_.start + trie_.MaxAnchorOffset() + span;
  }

  void TryWindowStarts(size_t q) {
    const WindowAnchorIndex& windows = trie_.Windows();
    if (!windows.MayHoldGram(window_ + q)) return;
    const size_t first = q - std::min<size_t>(q - validBegin_, GramStride - 1);
    const size_t last = std::min(q, validEnd_ - MinWindowReach);
    for (size_t a = first; a <= last; ++a)
      windows.ForEachLiteralCandidate(WindowAnchorIndex::WindowAt(window_ + a, validEnd_ - a),
                                      [&](uint32_t id) { Offer(a, id); });
    if (windows.MayHoldWildcardWindow(window_ + q)) TryWildcardWindowStarts(first, last);
  }

  // Kept out of the common path: windows with a wildcard are few.
  [[gnu::noinline]] void TryWildcardWindowStarts(size_t first, size_t last) {
    for (size_t a = first; a <= last; ++a)
      trie_.Windows().ForEachWildcardCandidate(
          WindowAnchorIndex::WindowAt(window_ + a, validEnd_ - a),
          [&](uint32_t id) { Offer(a, id); });
  }

  void TryMaskedKeys(size_t q, unsigned masks) {
    const uint64_t word = WindowWordAt(window_ + q, validEnd_ - q);
    for (; masks != 0; masks &= masks - 1) {
      const CandidateSpan span =
          trie_.MaskedPass().Find(static_cast<unsigned>(__builtin_ctz(masks)), word);
      for (const uint32_t* id = span.begin; id != span.end; ++id) Offer(q, *id);
    }
  }

  // Verifies a candidate whose anchor stands at `anchor`, unless it cannot beat the best so far.
  void Offer(size_t anchor, uint32_t index) {
    const uint32_t offset = trie_.AnchorOffset(index);
    if (anchor - validBegin_ < offset) return;
    const size_t start = anchor - offset;
    if (found_ != nullptr && !ComesBefore(start, index, best_)) return;
    const CompiledPattern& pattern = trie_.Pattern(index);
    if (validEnd_ - start < pattern.length) return;
    if (!trie_.HeadMatches(index, window_ + start, validEnd_ - start)) return;
    if (pattern.length > HeadLength && !VerifyCandidate(window_, start, validEnd_, trie_, pattern))
      return;
    if (pattern.group != 0) {
      groupParts_.push_back({start, index});  // settled in start order by Result
      return;
    }
    found_ = pattern.name;
    best_ = {start, index};
  }

  const uint8_t* window_;
  size_t validBegin_;
  size_t validEnd_;
  const PatternTrie& trie_;
  size_t scanLimit_ = 0;  // of the scan under way
  const std::string* found_ = nullptr;
  Match best_;
  std::vector<Match> groupParts_;
};

}  // namespace

bool VerifyCandidate(const uint8_t* window, size_t start, size_t validEnd, const PatternTrie& trie,
                     const CompiledPattern& pattern) {
  if (start + pattern.length > validEnd) return false;
  const size_t tailLength = pattern.length - PatternKeyLength;
  const uint8_t* bytes = window + start + PatternKeyLength;
  const uint8_t* values = trie.TailValues(pattern);
  const uint8_t* masks = trie.TailMasks(pattern);
  if (tailLength < EightElements) {
    for (size_t j = 0; j < tailLength; ++j)
      if ((bytes[j] & masks[j]) != values[j]) return false;
    return true;
  }
  // Eight elements at a time; the last eight overlap those before them rather than reading past
  // the record.
  for (size_t j = 0; j + EightElements < tailLength; j += EightElements)
    if (!EightMatch(bytes + j, values + j, masks + j)) return false;
  const size_t last = tailLength - EightElements;
  return EightMatch(bytes + last, values + last, masks + last);
}

const std::string* MatchWindow(const uint8_t* window, size_t validBegin, size_t validEnd,
                               const PatternTrie& trie) {
  if (validEnd < validBegin + PatternKeyLength) return nullptr;
  WindowSearch search(window, validBegin, validEnd, trie);
  search.ScanWindows();
  search.ScanMaskedKeys();
  return search.Result();
}

}  // namespace kestrelon::engine
