// Exact byte tables of the masked keys (masked_key_choice.h), shared among the eight buckets of
// the nibble tables (key_buckets.h): they check what the nibble tables let through, and run the
// filter by themselves where the processor has no byte shuffles.
//
// For each byte value the table holds, for each offset of a key's window (one byte lane of a
// 64-bit word), the buckets that refuse a window with that byte at that offset: a bucket refuses
// at an offset its mask holds unless one of its keys has the byte there. Shifting the word of
// each position into a state, one lane a byte, leaves in the top lane the buckets that some byte
// of the window seven positions back refuses: one look-up, a shift and an OR a byte.
#ifndef KESTRELON_ENGINE_SHIFT_OR_KEY_FILTER_H
#define KESTRELON_ENGINE_SHIFT_OR_KEY_FILTER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "key_buckets.h"
#include "masked_key_scan.h"

namespace kestrelon::engine {

class ShiftOrKeyFilter {
 public:
  static constexpr unsigned Offsets = 8;  // the bytes of a masked key's window

  // A filter that lets nothing through.
  ShiftOrKeyFilter() = default;
  // A filter for the buckets' keys (at most eight buckets), under the masks (as 64-bit words)
  // their mask indices name.
  ShiftOrKeyFilter(const std::array<uint64_t, MaxKeyMasks>& masks,
                   const std::vector<KeyBucket>& buckets);

  // Of the buckets `candidates`, those that let through the window at p, whose Offsets bytes lie
  // in range.
  unsigned BucketsAt(const uint8_t* p, unsigned candidates) const;
  // The masks of a set of buckets, bit i for mask i.
  unsigned MasksOf(unsigned buckets) const { return tables_.front().masksOf[buckets & 0xFF]; }

  // Visits the positions begin, begin + 1, ... below `limit` whose bytes may hold a key, in order,
  // with the masks that may hold one. Bytes up to `end` may be read; those past it read as 0.
  void Scan(const uint8_t* data, size_t begin, size_t limit, size_t end, MaskedKeyHitHandler hit,
            void* context) const;

  size_t MemoryBytes() const { return tables_.capacity() * sizeof(Tables); }

 private:
  // Kept apart (none, or one), so that a trie without masked keys holds none of them.
  struct Tables {
    // By byte value: lane i (bits 8i to 8i + 7) the buckets that refuse it at offset i.
    std::array<uint64_t, 256> refused{};
    std::array<uint8_t, 256> masksOf{};  // by a set of buckets: the masks of its buckets
    unsigned buckets = 0;                // the buckets that hold keys
  };
  std::vector<Tables> tables_;
};

}  // namespace kestrelon::engine

#endif
