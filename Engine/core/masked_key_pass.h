// The records found through masked keys (masked_key_choice.h): the probe's filter, and for each
// mask the records listed by their key, so that a position the probe lets through is looked up
// only under the masks that may hold a key there. Records with one key share one list, and so
// one look-up.
//
// Two filters can probe: the nibble tables (nibble_key_filter.h), a few table look-ups per 32
// positions, for as long as their tables stay sparse enough to turn away nearly every position of
// an everyday executable (by the byte frequencies that chose the keys); and, for sets of keys that
// fill them, the hashed bitmap of the keys (masked_key_scan.h), whose probe of every position
// under every mask costs a multiply and a gather but passes a position by chance only as often as
// the bitmap is full. In front of that probe, while the keys' pairs of rare adjacent bytes are
// few enough, the pair filter (pair_key_filter.h) takes its place: only where one of them stands
// and the record's bytes around it agree does a position go on to the lists.
#ifndef KESTRELON_ENGINE_MASKED_KEY_PASS_H
#define KESTRELON_ENGINE_MASKED_KEY_PASS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "keyed_lists.h"
#include "masked_key_choice.h"
#include "masked_key_scan.h"
#include "nibble_key_filter.h"
#include "pair_key_filter.h"

namespace kestrelon::engine {

class MaskedKeyPass {
  static constexpr unsigned FilterBits = 20;  // at most

 public:
  // How often a probe passes for one key's bit of the filter by chance, at its largest size.
  static constexpr double BitChance = 1.0 / (uint32_t{1} << FilterBits);

  // A pass with no masks, which finds nothing and need not be scanned.
  MaskedKeyPass() = default;
  explicit MaskedKeyPass(const std::vector<KeyMask>& masks);

  // Adds record `id`, whose key under mask `maskIndex` is `key`, in the window `around` of its
  // record. Finish sizes and fills the tables after the last Add.
  void Add(unsigned maskIndex, uint64_t key, uint32_t id, KeyWindow around);
  void Finish();

  bool Empty() const { return filter_.maskCount == 0; }
  // The filter that probes: for this pass, and for a pass that would hold the plan's keys.
  enum class Probe : uint8_t { Nibbles, HashedBitmap };
  Probe ProbeKind() const { return probe_; }
  static Probe ProbeFor(const MaskedKeyPlan& plan);
  // Whether the pair filter stands in for the hashed probe.
  bool PairFiltered() const { return !pairs_.Empty(); }
  // The fewest bytes from its position that any key spans: no key lies closer to the end.
  size_t MinKeySpan() const { return minKeySpan_; }

  // The probe of ScanMaskedKeys over this pass's masks.
  void Scan(GramScanPath path, const uint8_t* data, size_t begin, size_t limit, size_t end,
            MaskedKeyHitHandler hit, void* context) const {
    switch (probe_) {
      case Probe::Nibbles: nibbles_.Scan(path, data, begin, limit, end, hit, context); return;
      case Probe::HashedBitmap:
        if (pairs_.Empty())
          ScanMaskedKeys(path, data, begin, limit, end, filter_, hit, context);
        else
          pairs_.Scan(path, data, begin, limit, end, hit, context);
        return;
    }
  }
  // The records whose key under mask `maskIndex` the window word holds.
  CandidateSpan Find(unsigned maskIndex, uint64_t window) const {
    return lists_[maskIndex].Find(window & filter_.masks[maskIndex]);
  }

  size_t MemoryBytes() const;

 private:
  // The filter that probes the keys; the nibble tables are left empty when they do not.
  static Probe Choose(const std::array<uint64_t, MaxKeyMasks>& masks, unsigned maskCount,
                      const KeysByMask& keys, NibbleKeyFilter* nibbles);

  MaskedKeyFilter filter_;
  NibbleKeyFilter nibbles_;
  PairKeyFilter pairs_;  // in place of the hashed probe, or empty
  Probe probe_ = Probe::HashedBitmap;
  size_t minKeySpan_ = 0;
  std::array<KeyedLists<uint64_t>, MaxKeyMasks> lists_;
  std::array<std::vector<std::pair<uint64_t, uint32_t>>, MaxKeyMasks> pending_;
  std::vector<KeyWindow> pendingWindows_;
};

}  // namespace kestrelon::engine

#endif
