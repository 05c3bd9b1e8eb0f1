/*
 * Add sorts each record's window into pending lists: all-literal windows in one, windows with a
 * wildcard by the wildcard's place, with that byte cleared. Finish, after the last Add, sizes
 * every bitmap from what the lists will set, fills the bitmaps, and moves the lists into the exact
 * keyed tables. An index that gets no Add builds nothing.
 */
#include "anchor_index.h"

#include <algorithm>

namespace kestrelon::engine {
namespace {

// Whether the gram at offset `o` of a window holds its place `place`.
bool GramHoldsPlace(unsigned o, unsigned place) { return place >= o && place <= o + 3; }

// Calls visit(gram) for each gram the window with its wildcard at `place` stands for.
template <typename Visit>
void ForEachWildcardWindowGram(uint64_t masked, unsigned place, Visit visit) {
  // Example: a wildcard at place 5 lies in the grams at offsets 2 and 3 (bytes 2–5 and 3–6). Those
  // two give 256 grams each and offsets 0 and 1 give one each, 514 in all, which is also what
  // GramBitsOf(5) counts.
  for (unsigned o = 0; o < GramStride; ++o) {
    const auto gram = static_cast<uint32_t>(masked >> (8 * o));
    if (!GramHoldsPlace(o, place)) {
      visit(gram);
      continue;
    }
    // b is the wildcard's byte within this gram; the cleared byte is replaced by each value in
    // turn.
    const unsigned b = place - o;
    for (uint32_t value = 0; value < 256; ++value)
      visit((gram & ~(0xFFu << (8 * b))) | value << (8 * b));
  }
}

}  // namespace

size_t WindowAnchorIndex::GramBitsOf(int place) {
  size_t grams = 0;
  for (unsigned o = 0; o < GramStride; ++o)
    grams += place >= 0 && GramHoldsPlace(o, static_cast<unsigned>(place)) ? 256 : 1;
  return grams;
}

void WindowAnchorIndex::Add(uint64_t window, int wildcardAt, uint32_t id) {
  empty_ = false;
  if (wildcardAt < 0) {
    pendingLiteral_.emplace_back(window, id);
    return;
  }
  const auto place = static_cast<unsigned>(wildcardAt);
  // Clearing the wildcard's byte lets the key match any byte there; ForEachWildcardCandidate
  // clears the same byte of the scanned word before the lookup.
  pendingWildcard_[place].emplace_back(window & ~(uint64_t{0xFF} << (8 * place)), id);
}

void WindowAnchorIndex::FillBitmaps() {
  // These are counts of insertions, duplicates included, and they serve only to size the bitmaps.
  size_t gramCount = pendingLiteral_.size() * GramStride;
  size_t wildcardWindows = 0;
  size_t wildcardGramCount = 0;
  for (unsigned place = 0; place < AnchorWindowLength; ++place) {
    wildcardGramCount += pendingWildcard_[place].size() * GramBitsOf(static_cast<int>(place));
    wildcardWindows += pendingWildcard_[place].size();
  }
  gramCount += wildcardGramCount;
  const size_t windowCount = pendingLiteral_.size() + wildcardWindows;
  grams_ = HashedBitSet(HashedBitSet::BitsFor(gramCount, GramIndexBits));
  // The check bitmap is never wider than the gram bitmap, nor past GramCheckBits.
  gramCheck_ = HashedBitSet(std::min(grams_.Bits(), GramCheckBits));
  windowFilter_ = HashedBitSet(HashedBitSet::BitsFor(windowCount, WindowFilterBits));
  for (const auto& [window, id] : pendingLiteral_) {
    for (unsigned o = 0; o < GramStride; ++o) InsertGram(static_cast<uint32_t>(window >> (8 * o)));
    windowFilter_.Insert(WindowFilterHash(window, LiteralWindow));
  }
  // With no wildcard windows, wildcardPlaceCount_ stays 0, so MayHoldWildcardWindow answers false
  // without probing wildcardGrams_.
  if (wildcardWindows == 0) return;
  wildcardGrams_ = HashedBitSet(HashedBitSet::BitsFor(wildcardGramCount, WildcardGramBits));
  for (unsigned place = 0; place < AnchorWindowLength; ++place) {
    if (!pendingWildcard_[place].empty())
      wildcardPlaces_[wildcardPlaceCount_++] = static_cast<uint8_t>(place);
    for (const auto& [masked, id] : pendingWildcard_[place]) {
      // Each gram goes into the gram bitmap, so the sampled scan stops there, and into the
      // wildcard bitmap under its own multiplier.
      ForEachWildcardWindowGram(masked, place, [this](uint32_t gram) {
        InsertGram(gram);
        wildcardGrams_.Insert(gram * WildcardGramMultiplier);
      });
      windowFilter_.Insert(WindowFilterHash(masked, place));
    }
  }
}

void WindowAnchorIndex::InsertGram(uint32_t gram) {
  grams_.Insert(GramHash(gram));
  gramCheck_.Insert(gram * GramCheckMultiplier);
}

void WindowAnchorIndex::Finish() {
  if (empty_) return;
  FillBitmaps();
  // FillBitmaps reads the pending lists, so it must run before Build takes them; assigning {}
  // leaves each moved-from list empty.
  literal_.Build(std::move(pendingLiteral_));
  pendingLiteral_ = {};
  for (unsigned place = 0; place < AnchorWindowLength; ++place) {
    wildcard_[place].Build(std::move(pendingWildcard_[place]));
    pendingWildcard_[place] = {};
  }
}

size_t WindowAnchorIndex::MemoryBytes() const {
  size_t bytes = grams_.MemoryBytes() + gramCheck_.MemoryBytes() + wildcardGrams_.MemoryBytes() +
                 windowFilter_.MemoryBytes();
  bytes += literal_.MemoryBytes();
  for (const auto& lists : wildcard_) bytes += lists.MemoryBytes();
  return bytes;
}

}  // namespace kestrelon::engine
