// Lists of record indices by a 32-bit key, in one flat array behind an open-addressing table.
// Each list is ordered highest index (the record inserted last) first.
#ifndef KESTRELON_ENGINE_KEYED_LISTS_H
#define KESTRELON_ENGINE_KEYED_LISTS_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kestrelon::engine {

// A run of record indices, highest first.
struct CandidateSpan {
  const uint32_t* begin = nullptr;
  const uint32_t* end = nullptr;
};

class KeyedLists {
 public:
  // Replaces the lists by those of the (key, record index) pairs.
  void Build(std::vector<std::pair<uint32_t, uint32_t>> entries);

  bool Empty() const { return ids_.empty(); }

  // The list of `key`; an empty span when there is none.
  CandidateSpan Find(uint32_t key) const {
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
    uint32_t key = 0;
    uint32_t begin = 0;  // begin == end: an empty slot
    uint32_t end = 0;
  };

  static size_t Hash(uint32_t key) { return (key * 0x9E3779B1u) >> 7; }

  std::vector<Slot> slots_;
  std::vector<uint32_t> ids_;
  size_t mask_ = 0;
};

}  // namespace kestrelon::engine

#endif
