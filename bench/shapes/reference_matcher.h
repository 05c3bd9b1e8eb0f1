// The answers every matcher must give, found by a plain search: each record is looked up by a
// short run of its bytes and then compared element by element. Slow enough to be obviously
// right, fast enough to check every input before any time counts.
#ifndef KESTRELON_BENCH_SHAPES_REFERENCE_MATCHER_H
#define KESTRELON_BENCH_SHAPES_REFERENCE_MATCHER_H

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "records.h"

namespace kestrelon::shapes {

inline constexpr size_t ScanBlockSize = 32000;

struct ReferenceResult {
  // By the engine's rule: the record of the first block in which an occurrence ends, of the
  // lowest start among those, and the one loaded last among records with that start. 0: none.
  int32_t answer = 0;
  std::vector<bool> occurs;  // by record index: whether the record occurs at all
  struct Occurrence {
    uint32_t record;  // index
    size_t start;
  };
  std::vector<Occurrence> occurrences;  // every one, when asked for
  bool Occurs(int32_t number) const {
    return number > 0 && static_cast<size_t>(number) <= occurs.size() && occurs[number - 1];
  }
};

class ReferenceMatcher {
 public:
  explicit ReferenceMatcher(const RecordSet& set);
  ReferenceResult Scan(const uint8_t* bytes, size_t size, bool listOccurrences = false) const;

 private:
  struct Anchored {
    uint32_t record;
    uint32_t offset;  // of the anchor within the record
  };
  // Records anchored by a run of `length` bytes, by the run's value.
  struct AnchorTable {
    size_t length = 0;
    std::vector<uint64_t> present;  // a bit per hashed value, to skip most positions at once
    std::unordered_map<uint32_t, std::vector<Anchored>> records;
  };
  const RecordSet& set_;
  std::vector<AnchorTable> tables_;  // by anchor length 1 to 4
};

}  // namespace kestrelon::shapes

#endif
