// The lookup tables behind the window anchors, which answer the sampled gram scan: a bitmap of
// the grams at offsets 0 to 3 of every eight-byte anchor window, then an exact table of the
// windows themselves (full 64-bit keys, one table per place of a wildcard). Every bitmap is sized
// by what it holds once the last record is in, up to a fixed largest size, so a trie of a few
// records sets up in microseconds.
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
#include "hashed_bit_set.h"
#include "keyed_lists.h"

namespace kestrelon::engine {

class WindowAnchorIndex {
 public:
  // Adds record `id`'s window: its eight bytes as a little-endian word (a wildcard's byte 0) and
  // the wildcard's place, or -1. Finish sizes and fills the tables after the last Add.
  void Add(uint64_t window, int wildcardAt, uint32_t id);
  void Finish();

  // An empty index has no tables: nothing may be looked up in it.
  bool Empty() const { return empty_; }
  const HashedBitSet& GramBitmap() const { return grams_; }

  // Whether the sampled gram at q, a hit in GramBitmap, is still one of the windows' grams
  // under a second, unrelated hash: a hit that only shares a bit is turned away before the four
  // starts are looked up. Kept small enough for the first-level cache, as every hit probes it.
  bool MayHoldGram(const uint8_t* q) const {
    return gramCheck_.MayHold(GramAt(q) * GramCheckMultiplier);
  }

  // Whether the sampled gram at q may belong to a window with a wildcard, which saves looking
  // in those tables at nearly every hit: a small bitmap of such windows' grams, a gram with the
  // wildcard under each of its 256 values, by a hash of its own. Nearly all hits are grams of
  // windows without one, and a hash shared with GramBitmap, folded, would pass them together
  // with the wildcard grams that share their bits.
  bool MayHoldWildcardWindow(const uint8_t* q) const {
    return wildcardPlaceCount_ != 0 && wildcardGrams_.MayHold(GramAt(q) * WildcardGramMultiplier);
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

  // How many gram bits a window with its wildcard at `place` (-1 for none) sets: a gram holding
  // the wildcard stands for all 256 values of that byte.
  static size_t GramBitsOf(int place);

  // Calls visit(id) for the records whose all-literal window may be `word`.
  template <typename Visit>
  void ForEachLiteralCandidate(uint64_t word, Visit visit) const {
    if (windowFilter_.MayHold(WindowFilterHash(word, LiteralWindow)))
      VisitSpan(literal_.Find(word), visit);
  }

  // The same for the windows with a wildcard.
  template <typename Visit>
  void ForEachWildcardCandidate(uint64_t word, Visit visit) const {
    for (unsigned i = 0; i < wildcardPlaceCount_; ++i) {
      const unsigned place = wildcardPlaces_[i];
      const uint64_t masked = word & ~(uint64_t{0xFF} << (8 * place));
      if (windowFilter_.MayHold(WindowFilterHash(masked, place)))
        VisitSpan(wildcard_[place].Find(masked), visit);
    }
  }

  size_t MemoryBytes() const;

 private:
  static constexpr unsigned WindowFilterBits = 18;  // at most
  static constexpr unsigned GramCheckBits = 17;     // at most
  static constexpr unsigned WildcardGramBits = 16;  // at most
  static constexpr uint32_t GramCheckMultiplier = 0x85EBCA77u;
  static constexpr uint32_t WildcardGramMultiplier = 0xC2B2AE3Du;
  static constexpr unsigned LiteralWindow = AnchorWindowLength;  // the filter's place for it

  // A window's hash in the filter before the tables; `place` keeps the tables apart.
  static uint32_t WindowFilterHash(uint64_t word, unsigned place) {
    return static_cast<uint32_t>(((word ^ place) * 0x9E3779B97F4A7C15ull) >> 32);
  }
  static uint32_t GramAt(const uint8_t* q) {
    uint32_t gram;
    std::memcpy(&gram, q, sizeof gram);
    return gram;
  }
  void InsertGram(uint32_t gram);
  template <typename Visit>
  static void VisitSpan(CandidateSpan span, Visit& visit) {
    for (const uint32_t* id = span.begin; id != span.end; ++id) visit(*id);
  }
  void FillBitmaps();

  bool empty_ = true;
  HashedBitSet grams_;
  HashedBitSet gramCheck_;
  HashedBitSet wildcardGrams_;  // the grams of the windows with a wildcard
  HashedBitSet windowFilter_;
  // The places where some window has its wildcard.
  std::array<uint8_t, AnchorWindowLength> wildcardPlaces_{};
  unsigned wildcardPlaceCount_ = 0;
  KeyedLists<uint64_t> literal_;
  std::array<KeyedLists<uint64_t>, AnchorWindowLength> wildcard_;
  std::vector<std::pair<uint64_t, uint32_t>> pendingLiteral_;
  std::array<std::vector<std::pair<uint64_t, uint32_t>>, AnchorWindowLength> pendingWildcard_;
};

}  // namespace kestrelon::engine

#endif
