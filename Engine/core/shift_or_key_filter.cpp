/*
 * Builds, for each byte value, a word of the buckets that refuse it at each window offset, and a
 * map from bucket sets to their masks. BucketsAt tests one window against it, and Scan slides a
 * shifted state across the data to report each start that passes.
 */
#include "shift_or_key_filter.h"

namespace kestrelon::engine {

ShiftOrKeyFilter::ShiftOrKeyFilter(const std::array<uint64_t, MaxKeyMasks>& masks,
                                   const std::vector<KeyBucket>& buckets)
    : tables_(1) {
  Tables& t = tables_.front();
  // Until a key allows a byte, every bucket refuses it at each offset its mask holds.
  uint64_t refusedByAll = 0;
  for (unsigned b = 0; b < buckets.size() && b < KeyBucketCount; ++b) {
    const auto bit = static_cast<uint8_t>(1u << b);
    const unsigned maskIndex = buckets[b].maskIndex;
    t.buckets |= bit;
    // Every bucket set (a byte, so 256 of them) that holds b gains b's mask bit, so masksOf[set]
    // is the OR of its buckets' masks.
    for (unsigned set = 0; set < 256; ++set)
      if ((set & bit) != 0) t.masksOf[set] |= static_cast<uint8_t>(1u << maskIndex);
    for (unsigned i = 0; i < Offsets; ++i)
      if (WindowByte(masks[maskIndex], i) != 0) refusedByAll |= uint64_t{bit} << (8 * i);
  }
  t.refused.fill(refusedByAll);
  for (unsigned b = 0; b < buckets.size() && b < KeyBucketCount; ++b) {
    const uint64_t mask = masks[buckets[b].maskIndex];
    for (unsigned i = 0; i < Offsets; ++i) {
      if (WindowByte(mask, i) == 0) continue;
      for (const uint64_t key : buckets[b].keys)
        t.refused[WindowByte(key, i)] &= ~(uint64_t{1} << (8 * i + b));
    }
  }
}

unsigned ShiftOrKeyFilter::BucketsAt(const uint8_t* p, unsigned candidates) const {
  const Tables& t = tables_.front();
  uint64_t refused = 0;
  for (unsigned i = 0; i < Offsets; ++i) refused |= t.refused[p[i]] & (uint64_t{0xFF} << (8 * i));
  unsigned refusedBuckets = 0;
  for (unsigned i = 0; i < Offsets; ++i) refusedBuckets |= WindowByte(refused, i);
  return candidates & ~refusedBuckets;
}

void ShiftOrKeyFilter::Scan(const uint8_t* data, size_t begin, size_t limit, size_t end,
                            MaskedKeyHitHandler hit, void* context) const {
  if (tables_.empty() || begin >= limit) return;
  const Tables& t = tables_.front();
  // After the byte at i is in, the top lane of the state holds the buckets that refuse the window
  // starting at i - 7.
  const auto byteAt = [&](size_t i) -> uint8_t { return i < end ? data[i] : 0; };
  uint64_t state = 0;
  size_t i = begin;
  for (; i < begin + Offsets - 1; ++i) state = (state << 8) | t.refused[byteAt(i)];
  for (size_t start = begin; start < limit; ++start, ++i) {
    state = (state << 8) | t.refused[byteAt(i)];
    // Byte start + k has been shifted 8(7 - k) bits, so its lane k sits in bits 56 to 63; the
    // handler's answer becomes the limit and can end the scan early.
    if (const unsigned passed = t.buckets & ~static_cast<unsigned>(state >> 56); passed != 0)
      limit = hit(context, start, t.masksOf[passed]);
  }
}

}  // namespace kestrelon::engine
