// A filter in front of the hashed probe of the masked keys (masked_key_scan.h) for sets of keys
// too many for the nibble tables: the probe costs a multiply and a gather per position under every
// mask, while this filter costs a bit test per position, so that the probe runs only where some
// key's rarest pair of adjacent bytes stands.
//
// Each key gives one pair of adjacent bytes that its record fixes, at an offset j within the
// sixteen bytes from the key's position (the key's own bytes or any others of the record there,
// since a mask often keeps bytes apart and a key without a pair would give 256): the pair that is
// rarest in everyday executables by the byte-pair table that chose the keys (a key whose window
// fixes no two adjacent bytes gives its rarest byte, followed by any). A bitmap of 2^16 bits, small
// enough for the first-level cache, tells whether any key gives the pair at a position (the vector
// path tests eight positions with one gather); for the few positions it holds, a table by pair
// gives the offsets j that gave it, each making the position j bytes back a candidate. Over random
// data a position is a candidate about as often as the keys give distinct pairs, out of 65,536;
// over everyday files as often as the pairs occur there, which ProbeChance works out so that the
// pass runs the filter only where it saves the probe most of its work. Candidates then go through
// the hashed probe one by one, each under the masks of the keys that gave its pairs only.
//
// What the filter lets through is what the probe lets through where every key's bytes are in
// range; the last bytes of a scan, where they may not be, go through the probe alone.
#ifndef KESTRELON_ENGINE_PAIR_KEY_FILTER_H
#define KESTRELON_ENGINE_PAIR_KEY_FILTER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gram_scan.h"
#include "key_buckets.h"
#include "masked_key_scan.h"

namespace kestrelon::engine {

// A key's window as the filter sees it: the record's bytes from the key's position on, further
// than the key reaches, and which of them the record fixes, the key's own bytes among them.
struct KeyWindow {
  static constexpr unsigned Span = 16;
  std::array<uint8_t, Span> bytes{};
  uint32_t fixed = 0;      // bit i set when the record fixes byte i (within the record)
  unsigned maskIndex = 0;  // the key's mask
};

class PairKeyFilter {
 public:
  // A filter that is not used: Empty.
  PairKeyFilter() = default;
  // A filter for the keys of the windows.
  explicit PairKeyFilter(const std::vector<KeyWindow>& keys);

  bool Empty() const { return tables_.empty(); }
  // How many probes under one mask a position of an everyday executable costs, on average.
  double ProbeChance() const { return tables_.empty() ? 0 : tables_.front().probeChance; }

  // The scan of ScanMaskedKeys over `filter`, whose keys this filter was made for.
  void Scan(GramScanPath path, const uint8_t* data, size_t begin, size_t limit, size_t end,
            const MaskedKeyFilter& filter, MaskedKeyHitHandler hit, void* context) const;

  size_t MemoryBytes() const { return tables_.capacity() * sizeof(Tables); }

 private:
  static constexpr size_t Pairs = size_t{1} << 16;
  // Kept apart (none, or one), so that a pass without this filter holds none of its tables.
  struct Tables {
    std::array<uint64_t, Pairs / 64> given{};  // by pair: whether any key gives it
    // By pair: bit KeyWindow::Span - 1 - j set for each offset j at which some key gives it.
    std::array<uint16_t, Pairs> offsets{};
    std::array<uint8_t, Pairs> masks{};  // by pair: the masks of the keys that give it
    double probeChance = 0;
  };
  std::vector<Tables> tables_;
};

}  // namespace kestrelon::engine

#endif
