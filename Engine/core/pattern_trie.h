// The loaded patterns, keyed by their first three elements, and the lookup tables the window
// matcher walks. Patterns are inserted one at a time; BuildFailLinks then completes the trie into
// the read-only form that matching uses.
//
// The matcher must report exactly what a byte-at-a-time automaton over three-element keys
// reports: at every position of a window, the records whose key equals the next three bytes, the
// record inserted last first. Flat lists keep that order without a node per key.
//
// Record starts in real data are often common byte runs, so a record with a run of eight literal
// elements is anchored at its rarest such run, at offset k within the record: a filter hit at
// position p makes it a candidate for the start p - k. The matcher then looks ahead up to
// MaxAnchorOffset positions past the first verified start before it commits to the lowest one.
// The other records are found by their four or three leading bytes. Small hashed filters over
// the next eight, four and three bytes (together they fit the first-level cache) answer "can a
// candidate show up here" for nearly every position at the cost of three bit tests; only a hit
// looks at the candidate lists. Multi-part groups count their parts in start order, so a trie
// with groups anchors every record at its start (no look-ahead).
//
// A wildcard among the first three elements branches the key over every byte value in its place;
// a pattern whose first three elements are all wildcards has no key and is refused.
#ifndef KESTRELON_ENGINE_PATTERN_TRIE_H
#define KESTRELON_ENGINE_PATTERN_TRIE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "keyed_lists.h"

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
  uint32_t length = 0;      // elements
  uint32_t tailOffset = 0;  // elements from PatternKeyLength on, in the tail arenas
  bool tailHasWildcards = false;
  uint16_t group = 0;
  uint16_t totalParts = 0;
  uint16_t partOrdinal = 0;
  const std::string* name = nullptr;
};

// A wildcard key class: bit k set when key element k is a wildcard (1..6; 7 has no key).
inline constexpr unsigned KeyMaskCount = 7;
// The candidate lists of one start: the eight-byte list, the four-byte list, the three-byte
// list, and one per wildcard key class.
inline constexpr unsigned MaxCandidateSpans = 3 + KeyMaskCount - 1;

class PatternTrie {
 public:
  PatternTrie();
  ~PatternTrie();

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

  // Whether a candidate may show up at p; reads the eight bytes p[0..7]. Each class of records
  // has a hashed filter: over its eight-byte anchor, or the bytes it starts with (four to seven
  // literal, or a three-byte key branched over a wildcard); the tests are combined without
  // branches.
  bool MayStartAt(const uint8_t* p) const {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const auto low = static_cast<uint32_t>(word);
    return ((TestBit(longFilter_, LongFilterIndex(word)) |
             TestBit(strongFilter_, FilterIndex(low, ShortFilterBits)) |
             TestBit(weakFilter_, FilterIndex(low & 0xFFFFFFu, ShortFilterBits))) &
            1) != 0;
  }
  // The same for a start with fewer than eight bytes (at least three) left in range.
  bool MayStartNearEnd(const uint8_t* p, size_t available) const;

  // The candidate lists at p with `available` bytes in range from p on (at least three), each
  // ordered highest index first; a candidate's start is p - AnchorOffset(index). Returns the
  // number of spans written (at most MaxCandidateSpans).
  unsigned Candidates(const uint8_t* p, size_t available, CandidateSpan* spans) const;

  const CompiledPattern& Pattern(uint32_t index) const { return compiled_[index]; }

  // Elements between a record's start and the anchor it is found by (0 for start-keyed ones).
  uint32_t AnchorOffset(uint32_t index) const { return anchorOffsets_[index]; }
  // The largest AnchorOffset: how far past a verified start an earlier start can still show up.
  uint32_t MaxAnchorOffset() const { return maxAnchorOffset_; }

  // Whether the record's first eight elements (fewer for a shorter record) can match the eight
  // bytes at p: one masked compare that turns most candidates away before verification.
  bool HeadMatches(uint32_t index, const uint8_t* p) const {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & heads_[index].mask) == heads_[index].value;
  }
  const uint8_t* TailValues(const CompiledPattern& pattern) const {
    return tailValues_.data() + pattern.tailOffset;
  }
  const uint8_t* TailMasks(const CompiledPattern& pattern) const {
    return tailMasks_.data() + pattern.tailOffset;
  }

  // Bytes held by the trie's tables and records, for the memory budget.
  size_t MemoryBytes() const;

 private:
  static constexpr unsigned LongFilterBits = 18;
  static constexpr unsigned ShortFilterBits = 16;
  static constexpr unsigned RunCountBits = 18;

  static uint32_t LongKey(const uint8_t* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return static_cast<uint32_t>((word * 0xC2B2AE3D27D4EB4Full) >> 32);
  }
  static uint32_t FilterIndex(uint32_t key, unsigned bits) {
    return (key * 0x9E3779B1u) >> (32 - bits);
  }
  static uint32_t LongFilterIndex(uint64_t word) {
    return static_cast<uint32_t>((word * 0x9E3779B97F4A7C15ull) >> (64 - LongFilterBits));
  }
  static uint64_t TestBit(const std::vector<uint64_t>& bits, uint32_t index) {
    return bits[index >> 6] >> (index & 63);
  }

  void CompileRecords();
  void BuildKeyIndex();
  void ChooseAnchors();

  uint32_t maxPatternLength_ = 0;
  uint32_t groupCount_ = 0;
  std::vector<PatternRecord> records_;

  // Filled by BuildFailLinks.
  std::vector<CompiledPattern> compiled_;
  struct Head {
    uint64_t value = 0;
    uint64_t mask = 0;
  };
  std::vector<Head> heads_;
  std::vector<uint8_t> tailValues_;
  std::vector<uint8_t> tailMasks_;  // 0xFF literal, 0x00 wildcard
  static constexpr uint32_t NoAnchor = UINT32_MAX;
  std::vector<uint32_t> anchorOffsets_;  // NoAnchor while indexing: a record without one
  uint32_t maxAnchorOffset_ = 0;
  std::vector<uint64_t> longFilter_;    // hashed eight-byte anchors
  std::vector<uint64_t> strongFilter_;  // hashed four-byte starts of the others
  std::vector<uint64_t> weakFilter_;    // hashed three-byte keys, branched ones expanded
  bool hasWeak_ = false;
  // Anchored records are listed by their anchor bytes (hashed to 32 bits: a list may hold a few
  // records of other anchors, which verification drops).
  KeyedLists longLists_;
  KeyedLists strongLists_;  // by four literal leading bytes, fewer than eight
  KeyedLists weakLists_;    // by three literal leading bytes
  std::array<KeyedLists, KeyMaskCount> wildcardLists_;  // by the literal bytes of the key
};

}  // namespace kestrelon::engine

#endif
