/*
 * Stores and finds names in the fixed slot table, each slot a NUL-terminated copy cut to fit.
 */
#include "virus_name_table.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kestrelon::engine {

std::unique_ptr<VirusNameTable> VirusNameTable::Allocate() {
  return std::unique_ptr<VirusNameTable>(new (std::nothrow) VirusNameTable());
}

void VirusNameTable::Store(uint32_t index, std::string_view name) {
  // Slot 0 and indices past the table are ignored.
  if (index == 0 || index > MaxPatternRecords) return;
  const size_t length = std::min(name.size(), VirusNameSlotSize - 1);
  std::memcpy(slots_[index], name.data(), length);
  slots_[index][length] = '\0';
}

uint32_t VirusNameTable::Lookup(std::string_view name, uint32_t count) const {
  count = std::min(count, MaxPatternRecords);
  // Counting up from 1 returns the lowest equal index; count is capped to the table.
  for (uint32_t i = 1; i <= count; ++i)
    if (name == std::string_view(slots_[i])) return i;
  return 0;
}

}  // namespace kestrelon::engine
