// How the nibble tables of the masked pass and their exact byte tables share its keys among the
// eight bits of a byte: every mask with keys gets a bucket, and the buckets left go one at a time
// to the mask with the most keys to a bucket; the keys of a mask, in order of value, are split
// among its buckets. A bucket of few keys whose bytes tend to agree turns away more positions than
// one that holds them all.
#ifndef KESTRELON_ENGINE_KEY_BUCKETS_H
#define KESTRELON_ENGINE_KEY_BUCKETS_H

#include <array>
#include <cstdint>
#include <vector>

#include "masked_key_choice.h"

namespace kestrelon::engine {

inline constexpr unsigned KeyBucketCount = 8;
static_assert(MaxKeyMasks <= KeyBucketCount, "every mask needs a bucket of its own");

// The masked pass's keys by mask: keys[i] the window words under mask i.
using KeysByMask = std::array<std::vector<uint64_t>, MaxKeyMasks>;

// Byte `offset` of a little-endian window word.
inline uint8_t WindowByte(uint64_t word, unsigned offset) {
  return static_cast<uint8_t>(word >> (8 * offset));
}

struct KeyBucket {
  unsigned maskIndex = 0;
  std::vector<uint64_t> keys;
};

// The buckets of the keys under the first `maskCount` masks, at most KeyBucketCount, those of
// one mask together and the masks in order; a mask without keys has none.
std::vector<KeyBucket> ShareKeysAmongBuckets(const KeysByMask& keys, unsigned maskCount);

}  // namespace kestrelon::engine

#endif
