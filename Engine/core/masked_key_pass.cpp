#include "masked_key_pass.h"

#include <algorithm>
#include <bit>

namespace kestrelon::engine {
namespace {

// A filter probes while a position passes this many buckets or fewer on average: each pass costs
// an exact look-up, worth about what the hashed probe of a position under every mask costs.
constexpr double PassLimit = 1.0 / 16;
// The pair filter takes the hashed probe's place while its comparisons cost at most this many
// a position for each mask of the pass: a comparison at one position costs a few times what the
// vector probe costs a position under one mask.
constexpr double PairProbeLimit = 1.0 / 4;

}  // namespace

MaskedKeyPass::Probe MaskedKeyPass::Choose(const std::array<uint64_t, MaxKeyMasks>& masks,
                                           unsigned maskCount, const KeysByMask& keys,
                                           NibbleKeyFilter* nibbles) {
  *nibbles = NibbleKeyFilter(masks, ShareKeysAmongBuckets(keys, maskCount));
  if (nibbles->PassChance() <= PassLimit) return Probe::Nibbles;
  *nibbles = NibbleKeyFilter();
  return Probe::HashedBitmap;
}

MaskedKeyPass::Probe MaskedKeyPass::ProbeFor(const MaskedKeyPlan& plan) {
  MaskedKeyPass pass(plan.masks);
  KeysByMask keys;
  for (const MaskedKey& key : plan.keys)
    if (key.maskIndex < MaxKeyMasks) keys[key.maskIndex].push_back(key.value);
  return Choose(pass.filter_.masks, pass.filter_.maskCount, keys, &pass.nibbles_);
}

MaskedKeyPass::MaskedKeyPass(const std::vector<KeyMask>& masks) {
  filter_.maskCount = static_cast<unsigned>(std::min<size_t>(masks.size(), MaxKeyMasks));
  minKeySpan_ = sizeof(uint64_t);
  for (unsigned i = 0; i < filter_.maskCount; ++i) {
    filter_.masks[i] = KeyMaskWord(masks[i]);
    minKeySpan_ = std::min<size_t>(minKeySpan_, std::bit_width(unsigned{masks[i]}));
  }
}

void MaskedKeyPass::Add(unsigned maskIndex, uint64_t key, uint32_t id, KeyWindow around) {
  pending_[maskIndex].emplace_back(key, id);
  around.maskIndex = maskIndex;
  pendingWindows_.push_back(around);
}

void MaskedKeyPass::Finish() {
  if (Empty()) return;
  size_t keys = 0;
  KeysByMask keyWords;
  for (unsigned i = 0; i < MaxKeyMasks; ++i) {
    keys += pending_[i].size();
    for (const auto& [key, id] : pending_[i]) keyWords[i].push_back(key);
  }
  probe_ = Choose(filter_.masks, filter_.maskCount, keyWords, &nibbles_);
  if (probe_ == Probe::HashedBitmap)
    pairs_ = PairKeyFilter(pendingWindows_, PairProbeLimit * filter_.maskCount);
  // The hashed bitmap is probed only where neither filter takes its place.
  const bool hashed = probe_ == Probe::HashedBitmap && pairs_.Empty();
  if (hashed) filter_.bitmap = HashedBitSet(HashedBitSet::BitsFor(keys, FilterBits));
  for (unsigned i = 0; i < MaxKeyMasks; ++i) {
    if (hashed)
      for (const auto& [key, id] : pending_[i]) filter_.bitmap.Insert(MaskedKeyHash(key));
    lists_[i].Build(std::move(pending_[i]));
    pending_[i] = {};
  }
  pendingWindows_ = {};
}

size_t MaskedKeyPass::MemoryBytes() const {
  size_t bytes = filter_.bitmap.MemoryBytes() + nibbles_.MemoryBytes() + pairs_.MemoryBytes();
  for (const auto& lists : lists_) bytes += lists.MemoryBytes();
  return bytes;
}

}  // namespace kestrelon::engine
