// A filter for the masked keys (masked_key_choice.h) that looks at bytes only through table
// look-ups: no multiply and no gather per position, so that a handful of records without a window
// cost the scan a few table look-ups per 32 bytes rather than a hashed probe of every position
// under every mask.
//
// The keys are shared among eight buckets (key_buckets.h), one bit of a byte each. For every
// offset that some mask holds, two sixteen-entry tables give the buckets that allow a low and a
// high nibble there: a bucket allows every nibble at an offset its mask leaves out, and otherwise
// the nibbles of its keys' bytes. The vector path looks up 32 positions at once with byte shuffles
// of the two nibbles of the bytes at each offset it probes and ANDs the results; a position with a
// bucket left is then checked against the exact tables of a shift-or filter of the same buckets
// (shift_or_key_filter.h), which turn away the pairs of nibbles that came from two different
// keys and check the offsets the vector path left out: it looks up only the few offsets that,
// taken together, pass the fewest positions, since every offset costs it a load and two shuffles.
// The plain path runs that shift-or alone.
//
// What the filter lets through is no more than a key may be there; the pass looks the key up
// exactly. Its tables fill as a bucket takes more keys, so PassChance, worked out from the byte
// frequencies of everyday executables that chose the keys, tells the pass whether the filter
// turns away enough positions to be worth running.
#ifndef KESTRELON_ENGINE_NIBBLE_KEY_FILTER_H
#define KESTRELON_ENGINE_NIBBLE_KEY_FILTER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gram_scan.h"
#include "key_buckets.h"
#include "masked_key_choice.h"
#include "masked_key_scan.h"
#include "shift_or_key_filter.h"

namespace kestrelon::engine {

class NibbleKeyFilter {
 public:
  static constexpr unsigned Offsets = 8;  // the bytes of a masked key's window

  // A filter that lets nothing through.
  NibbleKeyFilter() = default;
  // A filter for the buckets' keys, under the masks (as 64-bit words) their mask indices name.
  NibbleKeyFilter(const std::array<uint64_t, MaxKeyMasks>& masks,
                  const std::vector<KeyBucket>& buckets);

  // How many buckets a position of an everyday executable passes, on average, in the vector
  // path's nibble tables.
  double PassChance() const;

  // Visits the positions begin, begin + 1, ... below `limit` whose bytes may hold a key, in order,
  // with the masks that may hold one (bit i for mask i). Bytes up to `end` may be read; those past
  // it read as 0.
  void Scan(GramScanPath path, const uint8_t* data, size_t begin, size_t limit, size_t end,
            MaskedKeyHitHandler hit, void* context) const;

  size_t MemoryBytes() const { return tables_.capacity() * sizeof(Tables) + exact_.MemoryBytes(); }

  // Kept apart (none, or one), so that a trie without masked keys holds none of them.
  struct Tables {
    std::array<uint8_t, Offsets> maskBytes{};  // byte i: the buckets whose mask holds offset i
    unsigned buckets = 0;                      // the buckets that hold keys
    // The buckets that allow a nibble at an offset.
    std::array<std::array<uint8_t, 16>, Offsets> lowNibble{};
    std::array<std::array<uint8_t, 16>, Offsets> highNibble{};
    // The offsets whose nibbles the vector path looks up.
    std::array<uint8_t, Offsets> probed{};
    unsigned probedCount = 0;
    double passChance = 0;  // of a position, in the nibble tables at the probed offsets
  };

 private:
  std::vector<Tables> tables_;
  ShiftOrKeyFilter exact_;
};

}  // namespace kestrelon::engine

#endif
