// The records the shape benchmark times every matcher on: one element a byte value or a
// wildcard, as a pattern file's body holds them, and the sets of records of each shape.
#ifndef KESTRELON_BENCH_SHAPES_RECORDS_H
#define KESTRELON_BENCH_SHAPES_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrelon::shapes {

inline constexpr int16_t Wildcard = -1;

// A record's elements: 0 to 255 a byte, Wildcard any byte.
using Record = std::vector<int16_t>;

struct RecordSet {
  std::string name;
  std::vector<Record> records;  // in load order: record i has the virus number i + 1
  size_t maxLength = 0;
};

// The body as a pattern file holds it: hexadecimal pairs, "??" for a wildcard.
std::string HexBody(const Record& record);

// The longest run of consecutive byte elements.
size_t LongestByteRun(const Record& record);

// The name a peer gives record `index` (0-based), and back; -1 for a name not of this form.
std::string RecordName(size_t index);
int32_t RecordNumberOfName(const char* name);

}  // namespace kestrelon::shapes

#endif
