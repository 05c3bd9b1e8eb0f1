// Lists of record indices by a 32- or 64-bit key, in one flat array behind an open-addressing
// table. Each list is ordered highest index (the record inserted last) first.
#ifndef KESTRELON_ENGINE_KEYED_LISTS_H
#define KESTRELON_ENGINE_KEYED_LISTS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace kestrelon::engine {

// A run of record indices, highest first.
struct CandidateSpan {
  const uint32_t* begin = nullptr;
  const uint32_t* end = nullptr;
};

template <typename Key>
class KeyedLists {
  static_assert(std::is_same_v<Key, uint32_t> || std::is_same_v<Key, uint64_t>);

 public:
  // Replaces the lists by those of the (key, record index) pairs.
  void Build(std::vector<std::pair<Key, uint32_t>> entries) {
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
    ids_.clear();
    ids_.reserve(entries.size());
    size_t keys = 0;
    for (size_t i = 0; i < entries.size(); ++i)
      if (i == 0 || entries[i].first != entries[i - 1].first) ++keys;
    size_t capacity = 16;
    while (capacity < 2 * keys) capacity *= 2;
    slots_.assign(entries.empty() ? 0 : capacity, Slot{});
    mask_ = capacity - 1;
    for (size_t i = 0; i < entries.size();) {
      const Key key = entries[i].first;
      const auto begin = static_cast<uint32_t>(ids_.size());
      for (; i < entries.size() && entries[i].first == key; ++i) ids_.push_back(entries[i].second);
      size_t s = Hash(key) & mask_;
      while (slots_[s].begin != slots_[s].end) s = (s + 1) & mask_;
      slots_[s] = {key, begin, static_cast<uint32_t>(ids_.size())};
    }
  }

  // The list of `key`; an empty span when there is none.
  CandidateSpan Find(Key key) const {
    if (slots_.empty()) return {};
    for (size_t i = Hash(key) & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.begin == slot.end) return {};
      if (slot.key == key) return {ids_.data() + slot.begin, ids_.data() + slot.end};
    }
  }

  size_t MemoryBytes() const { return slots_.capacity() * sizeof(Slot) + ids_.capacity() * 4; }

 private:
  struct Slot {
    Key key = 0;
    uint32_t begin = 0;  // begin == end: an empty slot
    uint32_t end = 0;
  };

  static size_t Hash(Key key) {
    if constexpr (sizeof(Key) == 4)
      return (key * 0x9E3779B1u) >> 7;
    else
      return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 29);
  }

  std::vector<Slot> slots_;
  std::vector<uint32_t> ids_;
  size_t mask_ = 0;
};

}  // namespace kestrelon::engine

#endif
