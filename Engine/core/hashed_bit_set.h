// A bitmap that tells whether a key may belong to a set, sized by how many bits the set's keys
// turn on. A key comes as a 32-bit hash whose top bits pick its bit, so at the largest size a
// key has the bit a table of that fixed size would give it, and a smaller table only folds
// together buckets that a larger one keeps apart. Clearing the bitmap is all its set-up costs:
// a pattern set of a handful of records has no use for a hundred kilobytes of zeros, and a
// small bitmap stays in the first-level cache while it is scanned.
#ifndef KESTRELON_ENGINE_HASHED_BIT_SET_H
#define KESTRELON_ENGINE_HASHED_BIT_SET_H

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrelon::engine {

class HashedBitSet {
 public:
  // Below the largest size at most one bit in 2^SpareBits is set: a probe of a key outside the
  // set passes about once in a thousand times or less, too seldom to slow a scan.
  static constexpr unsigned SpareBits = 10;
  static constexpr unsigned MinBits = 12;

  // The number of hash bits that index a bitmap for `keys` keys, at most `maxBits`.
  static unsigned BitsFor(size_t keys, unsigned maxBits) {
    const auto needed = static_cast<unsigned>(std::bit_width(keys)) + SpareBits;
    return std::clamp(needed, std::min(MinBits, maxBits), maxBits);
  }

  // Holds nothing and has no bits: only a sized set may be probed.
  HashedBitSet() = default;
  // An empty set indexed by `bits` hash bits (5 to 31).
  explicit HashedBitSet(unsigned bits) : words_((size_t{1} << bits) / 32, 0), shift_(32 - bits) {}

  void Insert(uint32_t hash) {
    const uint32_t index = hash >> shift_;
    words_[index >> 5] |= uint32_t{1} << (index & 31);
  }
  bool MayHold(uint32_t hash) const {
    const uint32_t index = hash >> shift_;
    return ((words_[index >> 5] >> (index & 31)) & 1u) != 0;
  }

  unsigned Bits() const { return 32 - shift_; }
  // For the vector scans: bit i is bit i % 32 of word i / 32, and a hash's bit is hash >> Shift().
  const uint32_t* Words() const { return words_.data(); }
  unsigned Shift() const { return shift_; }

  size_t MemoryBytes() const { return words_.capacity() * sizeof(uint32_t); }

 private:
  std::vector<uint32_t> words_;
  unsigned shift_ = 32;
};

}  // namespace kestrelon::engine

#endif
