/*
 * Each mask's keys are split into buckets in two steps: count how many buckets (shares) each mask
 * gets, then cut its sorted keys into that many runs.
 */
#include "key_buckets.h"

#include <algorithm>

namespace kestrelon::engine {

std::vector<KeyBucket> ShareKeysAmongBuckets(const KeysByMask& keys, unsigned maskCount) {
  maskCount = std::min(maskCount, MaxKeyMasks);
  std::array<size_t, MaxKeyMasks> shares{};
  unsigned given = 0;
  for (unsigned m = 0; m < maskCount; ++m) {
    if (keys[m].empty()) continue;
    shares[m] = 1;
    ++given;
  }
  for (; given < KeyBucketCount; ++given) {
    unsigned most = MaxKeyMasks;
    for (unsigned m = 0; m < maskCount; ++m)
      if (shares[m] != 0 &&
          (most == MaxKeyMasks || keys[m].size() * shares[most] > keys[most].size() * shares[m]))
        most = m;
    // Stops once the fullest mask has one bucket per key, so no bucket is ever empty.
    if (most == MaxKeyMasks || keys[most].size() <= shares[most]) break;
    ++shares[most];
  }
  std::vector<KeyBucket> buckets;
  for (unsigned m = 0; m < maskCount; ++m) {
    std::vector<uint64_t> sorted = keys[m];
    std::sort(sorted.begin(), sorted.end());
    for (size_t k = 0; k < shares[m]; ++k) {
      // Run bounds are size·k/shares. For example, 10 keys in 3 shares give bounds 0, 3, 6 and 10.
      const auto first = static_cast<std::ptrdiff_t>(sorted.size() * k / shares[m]);
      const auto last = static_cast<std::ptrdiff_t>(sorted.size() * (k + 1) / shares[m]);
      buckets.push_back({m, std::vector<uint64_t>(sorted.begin() + first, sorted.begin() + last)});
    }
  }
  return buckets;
}

}  // namespace kestrelon::engine
