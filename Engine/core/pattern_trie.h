// The loaded patterns, keyed by their first three elements, and the lookup tables the window
// matcher walks. Patterns are inserted one at a time; BuildFailLinks then completes the trie into
// the read-only form that matching uses.
//
// The matcher must report exactly what a byte-at-a-time automaton over three-element keys
// reports: at every position of a window, the records whose key equals the next three bytes, the
// record inserted last first. A flat index keeps that order without a node per key: a bitmap over
// the 2^24 possible keys answers "can a pattern start here" with one or two cache-friendly bit
// tests, and only a positive answer leads to the candidate lists.
//
// A wildcard among the first three elements branches the key over every byte value in its place;
// a pattern whose first three elements are all wildcards has no key and is refused.
#ifndef KESTRELON_ENGINE_PATTERN_TRIE_H
#define KESTRELON_ENGINE_PATTERN_TRIE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrelon::engine {

// Element value of a "??" pair: matches any byte.
inline constexpr uint16_t PatternWildcard = 0xFF38;
// Every pattern is keyed by this many leading elements.
inline constexpr uint32_t PatternKeyLength = 3;

struct PatternRecord {
  std::vector<uint16_t> elements;  // 0..255 a literal byte, PatternWildcard any byte
  std::string name;
  uint16_t group = 0;  // 0: complete by itself; otherwise its multi-part group
  uint16_t totalParts = 0;
  uint16_t partOrdinal = 0;  // from 1
};

// What verification needs of one record, kept apart from the record so the hot data is dense.
struct CompiledPattern {
  uint32_t length = 0;       // elements
  uint32_t tailOffset = 0;   // elements from PatternKeyLength on, in the tail arenas
  bool tailHasWildcards = false;
  uint16_t group = 0;
  uint16_t totalParts = 0;
  uint16_t partOrdinal = 0;
  const std::string* name = nullptr;
};

// A run of record indices, highest (inserted last) first.
struct CandidateSpan {
  const uint32_t* begin = nullptr;
  const uint32_t* end = nullptr;
};

// A wildcard key class: bit k set when key element k is a wildcard (1..6; 7 has no key).
inline constexpr unsigned KeyMaskCount = 7;

class PatternTrie {
 public:
  PatternTrie();

  // The largest pattern length in elements; the loader raises it as it reads records.
  uint32_t MaxPatternLength() const { return maxPatternLength_; }
  void RaiseMaxPatternLength(uint32_t length);
  // The highest group number of any inserted record (sizes the per-window group counters).
  uint32_t GroupCount() const { return groupCount_; }
  size_t RecordCount() const { return records_.size(); }

  // 0, or -1 when the record is shorter than three elements, has no literal key element, or
  // memory ran out ("Out of memory - nodes.").
  int InsertPattern(PatternRecord record);

  // Completes the trie for matching; call after the last InsertPattern.
  void BuildFailLinks();

  // Whether any record's key can match the three bytes at p.
  bool MayStartAt(const uint8_t* p) const {
    const uint32_t pair = static_cast<uint32_t>(p[0]) << 8 | p[1];
    if (((pairBits_[pair >> 6] >> (pair & 63)) & 1) == 0) return false;
    const uint32_t key = pair << 8 | p[2];
    return ((keyBits_[key >> 6] >> (key & 63)) & 1) != 0;
  }

  // The candidate lists for the three bytes at p; each span is ordered highest index first.
  // Returns the number of spans written (at most KeyMaskCount).
  unsigned Candidates(const uint8_t* p, CandidateSpan* spans) const;

  const CompiledPattern& Pattern(uint32_t index) const { return compiled_[index]; }
  const uint8_t* TailValues(const CompiledPattern& pattern) const {
    return tailValues_.data() + pattern.tailOffset;
  }
  const uint8_t* TailMasks(const CompiledPattern& pattern) const {
    return tailMasks_.data() + pattern.tailOffset;
  }

  // Bytes held by the trie's tables and records, for the memory budget.
  size_t MemoryBytes() const;

 private:
  void CompileRecords();
  void BuildKeyIndex();

  uint32_t maxPatternLength_ = 0;
  uint32_t groupCount_ = 0;
  std::vector<PatternRecord> records_;

  // Filled by BuildFailLinks.
  std::vector<CompiledPattern> compiled_;
  std::vector<uint8_t> tailValues_;
  std::vector<uint8_t> tailMasks_;      // 0xFF literal, 0x00 wildcard
  std::vector<uint64_t> pairBits_;      // 2^16 bits over the first two key bytes
  std::vector<uint64_t> keyBits_;       // 2^24 bits: some key (literal or branched) matches
  std::vector<uint64_t> literalBits_;   // 2^24 bits: a literal key's list exists
  std::vector<uint32_t> literalRank_;   // set bits of literalBits_ before each word
  std::vector<uint32_t> literalOffsets_;
  std::vector<uint32_t> literalIds_;
  unsigned wildcardMasksUsed_ = 0;      // bit m: class m has lists
  std::array<std::unordered_map<uint32_t, std::vector<uint32_t>>, KeyMaskCount> wildcardLists_;
};

}  // namespace kestrelon::engine

#endif
