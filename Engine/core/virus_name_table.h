// The table of virus names: slot i holds the name of pattern record i; slot 0 is never used.
// The index of a slot is the VirusNumber that the program sees.
#ifndef KESTRELON_ENGINE_VIRUS_NAME_TABLE_H
#define KESTRELON_ENGINE_VIRUS_NAME_TABLE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace kestrelon::engine {

// A fuzzing build (never shipped) keeps a small table, which it can allocate and clear for every
// input; a file with more records meets the same refusal as one beyond 10,999.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr uint32_t VirusNameSlots = 1100;
#else
inline constexpr uint32_t VirusNameSlots = 11000;
#endif
inline constexpr size_t VirusNameSlotSize = 31;  // 30 characters and the NUL
inline constexpr uint32_t MaxPatternRecords = VirusNameSlots - 1;

class VirusNameTable {
 public:
  // nullptr when the memory is not there.
  static std::unique_ptr<VirusNameTable> Allocate();

  // Stores the name of record `index` (1 to MaxPatternRecords), cut at 30 characters.
  void Store(uint32_t index, std::string_view name);
  // The NUL-terminated name in slot `index` (empty when never stored).
  const char* Name(uint32_t index) const { return slots_[index]; }
  // The lowest index from 1 to `count` whose name equals `name`, or 0.
  uint32_t Lookup(std::string_view name, uint32_t count) const;

 private:
  VirusNameTable() = default;
  char slots_[VirusNameSlots][VirusNameSlotSize] = {};
};

}  // namespace kestrelon::engine

#endif
