// The loaded patterns and the lookup tables the window matcher walks. Patterns are inserted one
// at a time; BuildFailLinks then completes them into the read-only form that matching uses.
//
// The matcher must report exactly what a byte-at-a-time automaton over three-element keys
// reports: within a window, the record with the lowest start whose elements all match (a record
// that would run past the window's end does not), and among records with one start the record
// inserted last. Stepping through every byte costs far more than the file's read, so the matcher
// looks at a quarter of the positions instead and works out the starts from what it finds there.
//
// Every record is found through one anchor. Most records have a window of eight elements with at
// most one wildcard (the last may reach one element past the record's end, read as a wildcard
// there); the one whose four-byte grams occur least often in ordinary executables, all four
// together (a table made once from everyday programs, built into the library), becomes the
// record's anchor at offset k, so a window seen at position a makes the record a candidate for
// the start a - k. The grams at offsets 0 to 3 of every window go into one bitmap of hashed bits,
// sized by how many it holds (at most 2^20 bits, 128 KB, for a large pattern file): each
// occurrence of a window holds exactly one gram at a position divisible by four, so the scan
// hashes and tests only those, many at once where the processor has vector gathers. A hit at q is
// tested once more under a second hash of its gram, in a bitmap small enough for the first-level
// cache, and then leaves the four window starts q - 3 to q, each looked up by its full eight
// bytes; the records listed there still pass a masked compare of their first eight bytes and the
// whole verification before they count. After the first verified start the scan goes on only as
// far as a window of an earlier start can still lie.
//
// A record with no such window (six elements or fewer, or wildcards close together) is found
// through a masked key: the bytes under one of a few byte masks of an eight-byte window, chosen
// for the set as a whole so that few masks give every record a rare key (masked_key_choice.h).
// Such records are filtered on their own, so that a few of them cost the scan only their share:
// while their keys are few enough, by nibble tables looked up with byte shuffles over a few of
// their rarest bytes (nibble_key_filter.h), a few instructions per 32 positions; a set of many
// such keys, which would fill those tables, by a hashed probe of every position under each of its
// masks, eight positions at a time where the processor has vector instructions. Only while that
// probe runs anyway do other records join it: a record whose best window holds a wildcard within
// its grams (in the gram bitmap such a window stands for 256 values of each gram holding the
// wildcard, and a few hundred of them fill the bitmap until nearly every sampled gram hits), and
// any record whose key under the pass's masks is rarer than its window's grams, as a short
// record's window often is not. Windows with a wildcard in their grams join it in any case once
// they would fill more than a share of the gram bitmap. A key that the probe lets through is
// looked up exactly, and the records listed under it pass the same masked compare of their first
// eight bytes, which for a record of eight elements or fewer is the whole verification.
// Multi-part groups, whose parts count in start order, collect their verified parts and settle
// them once the window's scan is done.
//
// A wildcard among the first three elements matches any byte there, as a key branched over all
// 256 values would; a pattern whose first three elements are all wildcards has no key and is
// refused.
#ifndef KESTRELON_ENGINE_PATTERN_TRIE_H
#define KESTRELON_ENGINE_PATTERN_TRIE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "anchor_index.h"
#include "gram_scan.h"
#include "masked_key_pass.h"

namespace kestrelon::engine {

// Element value of a "??" pair: matches any byte.
inline constexpr uint16_t PatternWildcard = 0xFF38;
// The automaton keys every pattern by this many leading elements.
inline constexpr uint32_t PatternKeyLength = 3;
// The leading elements of a record that one masked 64-bit compare checks.
inline constexpr uint32_t HeadLength = 8;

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
  uint16_t group = 0;
  uint16_t totalParts = 0;
  uint16_t partOrdinal = 0;
  const std::string* name = nullptr;
};

class PatternTrie {
 public:
  PatternTrie();
  ~PatternTrie();

  // The largest pattern length in elements; the loader raises it as it reads records.
  uint32_t MaxPatternLength() const { return maxPatternLength_; }
  void RaiseMaxPatternLength(uint32_t length);
  // The highest group number of any inserted record (sizes the per-window group counters).
  uint32_t GroupCount() const { return groupCount_; }

  // 0, or -1 when the record is shorter than three elements, has no literal key element, or
  // memory ran out ("Out of memory - nodes.").
  int InsertPattern(PatternRecord record);

  // Completes the trie for matching; call after the last InsertPattern.
  void BuildFailLinks();

  const CompiledPattern& Pattern(uint32_t index) const { return compiled_[index]; }

  // Elements between a record's start and the anchor it is found by.
  uint32_t AnchorOffset(uint32_t index) const { return anchorOffsets_[index]; }
  // The largest AnchorOffset: how far past a verified start an earlier start can still show up.
  uint32_t MaxAnchorOffset() const { return maxAnchorOffset_; }

  const WindowAnchorIndex& Windows() const { return windows_; }
  const MaskedKeyPass& MaskedPass() const { return maskedPass_; }

  // The instructions of the sampled scan: the best the processor has, unless set otherwise
  // (tests and benchmarks run each). False, and no change, for one the processor lacks.
  GramScanPath ScanPath() const { return scanPath_; }
  bool SetScanPath(GramScanPath path);

  // Whether the record's first HeadLength elements (fewer for a shorter record) can match the
  // bytes at p, of which `available` (at least the record's length) are in range: one masked
  // compare that turns most candidates away before verification, and is all of it for a record
  // of HeadLength elements or fewer.
  bool HeadMatches(uint32_t index, const uint8_t* p, size_t available) const {
    uint64_t word = 0;
    if (available >= sizeof word)
      std::memcpy(&word, p, sizeof word);
    else
      std::memcpy(&word, p, available);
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
  void CompileRecords();
  void BuildAnchors();
  // The masked keys of the records `ids`, in that order.
  MaskedKeyPlan PlanKeys(const std::vector<uint32_t>& ids) const;

  uint32_t maxPatternLength_ = 0;
  uint32_t groupCount_ = 0;
  std::vector<PatternRecord> records_;
  GramScanPath scanPath_;

  // Filled by BuildFailLinks.
  std::vector<CompiledPattern> compiled_;
  struct Head {
    uint64_t value = 0;
    uint64_t mask = 0;
  };
  std::vector<Head> heads_;
  std::vector<uint8_t> tailValues_;
  std::vector<uint8_t> tailMasks_;  // 0xFF literal, 0x00 wildcard
  std::vector<uint32_t> anchorOffsets_;
  uint32_t maxAnchorOffset_ = 0;
  WindowAnchorIndex windows_;
  MaskedKeyPass maskedPass_;
};

}  // namespace kestrelon::engine

#endif
