// The lookup tables behind the two kinds of anchor. The window index answers the sampled gram
// scan: a bitmap of the grams at offsets 0 to 3 of every eight-byte anchor window, then an exact
// table of the windows themselves (full 64-bit keys, one table per place of a wildcard). A run
// pass finds the records that have no such window: a strided scan over the first bytes of their
// literal runs.
#ifndef KESTRELON_ENGINE_ANCHOR_INDEX_H
#define KESTRELON_ENGINE_ANCHOR_INDEX_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "anchor_choice.h"
#include "gram_scan.h"
#include "keyed_lists.h"

namespace kestrelon::engine {

class WindowAnchorIndex {
 public:
  WindowAnchorIndex();

  // Adds record `id`'s window: its eight bytes as a little-endian word (a wildcard's byte 0) and
  // the wildcard's place, or -1. Finish completes the tables after the last Add.
  void Add(uint64_t window, int wildcardAt, uint32_t id);
  void Finish();

  bool Empty() const { return empty_; }
  const uint32_t* GramBitmap() const { return gramBits_.data(); }

  // Whether the sampled gram at q may belong to a window with a wildcard, which saves looking
  // in those tables at nearly every hit: a small bitmap of the gram bits such windows set, one
  // bit for each run of 64, so that it stays in the first-level cache.
  bool MayHoldWildcardWindow(const uint8_t* q) const {
    if (wildcardPlaces_ == 0) return false;
    uint32_t gram;
    std::memcpy(&gram, q, sizeof gram);
    return (TestBit(guard_, GramIndex(gram) >> GuardShift) & 1) != 0;
  }

  // The window at p, of whose bytes `available` (at least seven) are in range: one reaching
  // past the range reads 0 there, where only a window's wildcard can lie.
  static uint64_t WindowAt(const uint8_t* p, size_t available) {
    uint64_t word = 0;
    if (available >= sizeof word)
      std::memcpy(&word, p, sizeof word);
    else
      std::memcpy(&word, p, sizeof word - 1);
    return word;
  }

  // Calls visit(id) for the records whose all-literal window may be `word`.
  template <typename Visit>
  void ForEachLiteralCandidate(uint64_t word, Visit visit) const {
    if ((TestBit(windowFilter_, WindowFilterIndex(word, LiteralWindow)) & 1) != 0)
      VisitSpan(literal_.Find(word), visit);
  }

  // The same for the windows with a wildcard.
  template <typename Visit>
  void ForEachWildcardCandidate(uint64_t word, Visit visit) const {
    for (unsigned place = 0; place < AnchorWindowLength; ++place) {
      if ((wildcardPlaces_ >> place & 1) == 0) continue;
      const uint64_t masked = word & ~(uint64_t{0xFF} << (8 * place));
      if ((TestBit(windowFilter_, WindowFilterIndex(masked, place)) & 1) != 0)
        VisitSpan(wildcard_[place].Find(masked), visit);
    }
  }

  size_t MemoryBytes() const;

 private:
  static constexpr unsigned WindowFilterBits = 18;
  static constexpr unsigned GuardShift = 6;
  static constexpr unsigned LiteralWindow = AnchorWindowLength;  // the filter's place for it

  static uint64_t TestBit(const std::vector<uint64_t>& bits, uint32_t index) {
    return bits[index >> 6] >> (index & 63);
  }
  // A window's bit in the filter before the tables; `place` keeps the tables apart.
  static uint32_t WindowFilterIndex(uint64_t word, unsigned place) {
    return static_cast<uint32_t>(((word ^ place) * 0x9E3779B97F4A7C15ull) >>
                                 (64 - WindowFilterBits));
  }
  template <typename Visit>
  static void VisitSpan(CandidateSpan span, Visit& visit) {
    for (const uint32_t* id = span.begin; id != span.end; ++id) visit(*id);
  }
  void SetGram(uint32_t gram);

  bool empty_ = true;
  std::vector<uint32_t> gramBits_;
  std::vector<uint64_t> guard_;
  std::vector<uint64_t> windowFilter_;
  uint8_t wildcardPlaces_ = 0;  // bit p: some window has its wildcard at place p
  KeyedLists<uint64_t> literal_;
  std::array<KeyedLists<uint64_t>, AnchorWindowLength> wildcard_;
  std::vector<std::pair<uint64_t, uint32_t>> pendingLiteral_;
  std::array<std::vector<std::pair<uint64_t, uint32_t>>, AnchorWindowLength> pendingWildcard_;
};

class RunAnchorPass {
 public:
  // A pass over grams of `width` bytes (1 to 4) at every `stride`-th position.
  RunAnchorPass(unsigned width, unsigned stride);

  unsigned Width() const { return width_; }
  unsigned Stride() const { return stride_; }

  // Adds record `id`'s run, of at least width + stride - 1 bytes. Finish completes the tables
  // after the last Add.
  void Add(const uint8_t* run, uint32_t id);
  void Finish();

  // The gram of Width() bytes at p as a little-endian word; `available` bytes (at least
  // Width()) may be read.
  uint32_t GramAt(const uint8_t* p, size_t available) const {
    uint32_t gram = 0;
    if (available >= sizeof gram) {
      std::memcpy(&gram, p, sizeof gram);
      return gram & widthMask_;
    }
    for (unsigned i = 0; i < width_; ++i) gram |= uint32_t{p[i]} << (8 * i);
    return gram;
  }
  // Whether a run may hold the gram within its first Stride() positions.
  bool MayHold(uint32_t gram) const {
    return ((bits_[Index(gram) >> 6] >> (Index(gram) & 63)) & 1) != 0;
  }
  // The records whose run starts with the gram.
  CandidateSpan Find(uint32_t gram) const { return lists_.Find(gram); }

  size_t MemoryBytes() const { return bits_.capacity() * 8 + lists_.MemoryBytes(); }

 private:
  static constexpr unsigned FilterBits = 16;
  static uint32_t Index(uint32_t gram) { return (gram * 0x9E3779B1u) >> (32 - FilterBits); }

  unsigned width_;
  uint32_t widthMask_;
  unsigned stride_;
  std::vector<uint64_t> bits_;
  KeyedLists<uint32_t> lists_;
  std::vector<std::pair<uint32_t, uint32_t>> pending_;
};

}  // namespace kestrelon::engine

#endif
