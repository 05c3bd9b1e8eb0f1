/*
 * Sorting groups each key's indices into one run of ids_, and each run's bounds go into a hashed
 * slot.
 */
#include "keyed_lists.h"

#include <algorithm>

namespace kestrelon::engine {

void KeyedLists::Build(std::vector<std::pair<uint32_t, uint32_t>> entries) {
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
    const uint32_t key = entries[i].first;
    const auto begin = static_cast<uint32_t>(ids_.size());
    for (; i < entries.size() && entries[i].first == key; ++i) ids_.push_back(entries[i].second);
    size_t s = Hash(key) & mask_;
    while (slots_[s].begin != slots_[s].end) s = (s + 1) & mask_;
    slots_[s] = {key, begin, static_cast<uint32_t>(ids_.size())};
  }
}

}  // namespace kestrelon::engine
