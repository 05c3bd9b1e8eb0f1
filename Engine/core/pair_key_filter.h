// A filter in front of the hashed probe of the masked keys (masked_key_scan.h) for sets of keys
// too many for the nibble tables: the probe costs a multiply and a gather per position under every
// mask, while this filter costs a look-up per position, so that nothing more runs except where
// some key's rarest pair of adjacent bytes stands.
//
// Each key gives one pair of adjacent bytes that its record fixes, within sixteen bytes of the
// record around the key (from up to fifteen bytes before its position, since a mask often keeps
// bytes apart and the record's rarest pair may lie before the key): the pair that is rarest in
// everyday executables by the byte-pair table that chose the keys (a key whose reach fixes no two
// adjacent bytes gives its rarest byte, followed by any). A table of a byte for each of the 2^16
// pairs tells whether any key gives the pair at a position; for the few positions it holds
// (ranked among the given pairs by counting the bits of a bitmap of them), the keys that gave the
// pair compare the sixteen bytes of their record there, the pair among them, with the data. Only a
// key whose bytes all agree makes its position a hit under its mask, so over random data next to
// nothing gets past the filter, while a record that stands in the data always does: its bytes
// hold its pair and every byte it fixes.
//
// Over everyday files a position costs a comparison about as often as the keys' pairs occur
// there, which the filter works out when it is made; it is left empty where that costs more than
// the probe it spares. Positions from which no record starting at `begin` or later and ending by
// the end can stand are not visited.
#ifndef KESTRELON_ENGINE_PAIR_KEY_FILTER_H
#define KESTRELON_ENGINE_PAIR_KEY_FILTER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gram_scan.h"
#include "masked_key_scan.h"

namespace kestrelon::engine {

// A key's surroundings as the filter sees them: the record's bytes from up to MaxLead bytes before
// the key's position on, and which of them the record fixes, the key's own bytes among them.
struct KeyWindow {
  static constexpr unsigned MaxLead = 15;
  static constexpr unsigned Span = 32;
  std::array<uint8_t, Span> bytes{};
  uint32_t fixed = 0;      // bit i set when the record fixes byte i (within the record)
  unsigned lead = 0;       // bytes before the key's position, at most MaxLead
  unsigned maskIndex = 0;  // the key's mask
};

class PairKeyFilter {
 public:
  // A filter that is not used: Empty.
  PairKeyFilter() = default;
  // A filter for the keys of the windows, left empty when a position of an everyday executable
  // would cost more than `chanceLimit` comparisons on average.
  PairKeyFilter(const std::vector<KeyWindow>& keys, double chanceLimit);

  bool Empty() const { return tables_.empty(); }

  // The scan of ScanMaskedKeys over the keys this filter was made for, for records that start
  // at `begin` or later and end by `end`.
  void Scan(GramScanPath path, const uint8_t* data, size_t begin, size_t limit, size_t end,
            MaskedKeyHitHandler hit, void* context) const;

  size_t MemoryBytes() const;

  // Sixteen bytes of a record, as two little-endian words, where a key that gives a pair compares
  // the data.
  struct Comparison {
    std::array<uint64_t, 2> bytes{};
    std::array<uint64_t, 2> fixed{};  // 0xFF for each byte the record fixes
    uint8_t pairAt = 0;               // where the pair stands within the sixteen bytes
    uint8_t keyAt = 0;                // where the key's position is
    uint8_t maskBit = 0;              // 1 << the key's mask
  };

 private:
  static constexpr size_t Pairs = size_t{1} << 16;
  // Kept apart (none, or one), so that a pass without this filter holds none of its tables.
  struct Tables {
    std::array<uint8_t, Pairs> givenBytes{};   // by pair: 1 when any key gives it, else 0
    std::array<uint64_t, Pairs / 64> given{};  // the same as bits, which rank the given pairs
    // By word of `given`: how many pairs the words before it give.
    std::array<uint16_t, Pairs / 64> givenBefore{};
    // By rank among the given pairs: where its keys start in `byPair`, and one past the last.
    std::vector<uint32_t> firstOfPair;
    std::vector<uint32_t> byPair;  // indices into `comparisons`
    std::vector<Comparison> comparisons;
  };
  // The rank of a given pair among the given pairs.
  static uint32_t Rank(const Tables& t, uint16_t pair);
  static void ScanSteps(const Tables& t, const uint8_t* data, size_t begin, size_t limit,
                        size_t end, MaskedKeyHitHandler hit, void* context);
  static void ScanStepsWithPopcount(const Tables& t, const uint8_t* data, size_t begin,
                                    size_t limit, size_t end, MaskedKeyHitHandler hit,
                                    void* context);

  std::vector<Tables> tables_;
};

}  // namespace kestrelon::engine

#endif
