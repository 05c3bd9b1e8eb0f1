#include "masked_key_pass.h"

#include <algorithm>
#include <bit>

namespace kestrelon::engine {

MaskedKeyPass::MaskedKeyPass(const std::vector<KeyMask>& masks) {
  filter_.maskCount = static_cast<unsigned>(std::min<size_t>(masks.size(), MaxKeyMasks));
  minKeySpan_ = sizeof(uint64_t);
  for (unsigned i = 0; i < filter_.maskCount; ++i) {
    filter_.masks[i] = KeyMaskWord(masks[i]);
    minKeySpan_ = std::min<size_t>(minKeySpan_, std::bit_width(unsigned{masks[i]}));
  }
}

void MaskedKeyPass::Add(unsigned maskIndex, uint64_t key, uint32_t id) {
  pending_[maskIndex].emplace_back(key, id);
}

void MaskedKeyPass::Finish() {
  size_t keys = 0;
  for (const auto& pending : pending_) keys += pending.size();
  filter_.bitmap = HashedBitSet(HashedBitSet::BitsFor(keys, FilterBits));
  for (unsigned i = 0; i < MaxKeyMasks; ++i) {
    for (const auto& [key, id] : pending_[i]) filter_.bitmap.Insert(MaskedKeyHash(key));
    lists_[i].Build(std::move(pending_[i]));
    pending_[i] = {};
  }
}

size_t MaskedKeyPass::MemoryBytes() const {
  size_t bytes = filter_.bitmap.MemoryBytes();
  for (const auto& lists : lists_) bytes += lists.MemoryBytes();
  return bytes;
}

}  // namespace kestrelon::engine
