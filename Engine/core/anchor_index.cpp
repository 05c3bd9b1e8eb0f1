#include "anchor_index.h"

namespace kestrelon::engine {
namespace {

void SetBit(std::vector<uint64_t>& bits, uint32_t index) {
  bits[index >> 6] |= uint64_t{1} << (index & 63);
}

}  // namespace

WindowAnchorIndex::WindowAnchorIndex()
    : gramBits_(GramBitmapWords, 0),
      guard_((size_t{1} << (GramIndexBits - GuardShift)) / 64, 0),
      windowFilter_((size_t{1} << WindowFilterBits) / 64, 0) {}

void WindowAnchorIndex::SetGram(uint32_t gram) {
  const uint32_t index = GramIndex(gram);
  gramBits_[index >> 5] |= uint32_t{1} << (index & 31);
}

void WindowAnchorIndex::Add(uint64_t window, int wildcardAt, uint32_t id) {
  empty_ = false;
  if (wildcardAt < 0) {
    for (unsigned o = 0; o < GramStride; ++o) SetGram(static_cast<uint32_t>(window >> (8 * o)));
    SetBit(windowFilter_, WindowFilterIndex(window, LiteralWindow));
    pendingLiteral_.emplace_back(window, id);
    return;
  }
  const auto place = static_cast<unsigned>(wildcardAt);
  for (unsigned o = 0; o < GramStride; ++o) {
    const auto gram = static_cast<uint32_t>(window >> (8 * o));
    // A gram holding the wildcard stands for all 256 values of that byte.
    const bool holdsWildcard = place >= o && place <= o + 3;
    const unsigned b = place - o;
    const uint32_t values = holdsWildcard ? 256 : 1;
    for (uint32_t value = 0; value < values; ++value) {
      const uint32_t variant =
          holdsWildcard ? (gram & ~(0xFFu << (8 * b))) | value << (8 * b) : gram;
      SetGram(variant);
      SetBit(guard_, GramIndex(variant) >> GuardShift);
    }
  }
  wildcardPlaces_ |= static_cast<uint8_t>(1u << place);
  const uint64_t masked = window & ~(uint64_t{0xFF} << (8 * place));
  SetBit(windowFilter_, WindowFilterIndex(masked, place));
  pendingWildcard_[place].emplace_back(masked, id);
}

void WindowAnchorIndex::Finish() {
  literal_.Build(std::move(pendingLiteral_));
  pendingLiteral_ = {};
  for (unsigned place = 0; place < AnchorWindowLength; ++place) {
    wildcard_[place].Build(std::move(pendingWildcard_[place]));
    pendingWildcard_[place] = {};
  }
}

size_t WindowAnchorIndex::MemoryBytes() const {
  size_t bytes = gramBits_.capacity() * 4 + (guard_.capacity() + windowFilter_.capacity()) * 8;
  bytes += literal_.MemoryBytes();
  for (const auto& lists : wildcard_) bytes += lists.MemoryBytes();
  return bytes;
}

RunAnchorPass::RunAnchorPass(unsigned width, unsigned stride)
    : width_(width),
      widthMask_(width >= 4 ? UINT32_MAX : (uint32_t{1} << (8 * width)) - 1),
      stride_(stride),
      bits_((size_t{1} << FilterBits) / 64, 0) {}

void RunAnchorPass::Add(const uint8_t* run, uint32_t id) {
  for (unsigned j = 0; j < stride_; ++j) SetBit(bits_, Index(GramAt(run + j, width_)));
  pending_.emplace_back(GramAt(run, width_), id);
}

void RunAnchorPass::Finish() {
  lists_.Build(std::move(pending_));
  pending_ = {};
}

}  // namespace kestrelon::engine
