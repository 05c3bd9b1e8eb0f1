/*
 * Finds which records of a set occur in a byte buffer, and which one the engine's rule would
 * report. The constructor picks an anchor for each record: the first of its longest runs of
 * consecutive bytes, cut to four bytes. It files the record under that anchor's value in the table
 * for that anchor length and sets a bit in the table's hashed presence bitmap. Scan slides each
 * table that holds records over the buffer and skips positions whose bit is clear. At the other
 * positions it compares each record filed under the value in full. The matcher keeps a reference
 * to the set, so the set must outlive it.
 */
#include "reference_matcher.h"

#include <tuple>

namespace kestrelon::shapes {

namespace {

// Anchors are cut to four bytes so that each anchor value packs into a uint32_t.
constexpr size_t MaxAnchor = 4;
constexpr unsigned PresentBits = 24;

uint32_t ValueAt(const uint8_t* bytes, size_t length) {
  uint32_t value = 0;
  for (size_t i = 0; i < length; ++i) value = value << 8 | bytes[i];
  return value;
}

// The slot is bits 8 to 31 of the 64-bit product. Different values can share a slot, so a set bit
// only means the map lookup is worth trying.
uint32_t PresentSlot(uint32_t value) {
  return static_cast<uint32_t>((uint64_t{value} * 0x9E3779B1u) >> (32 - PresentBits)) &
         ((1u << PresentBits) - 1);
}

// The start of the record's longest run of bytes (the first of equal ones), and its length up
// to MaxAnchor.
std::pair<size_t, size_t> AnchorOf(const Record& record) {
  size_t bestStart = 0;
  size_t bestLength = 0;
  for (size_t start = 0; start < record.size();) {
    size_t end = start;
    while (end < record.size() && record[end] != Wildcard) ++end;
    if (end - start > bestLength) {
      bestStart = start;
      bestLength = end - start;
    }
    start = end + 1;
  }
  return {bestStart, std::min(bestLength, MaxAnchor)};
}

bool MatchesAt(const Record& record, const uint8_t* bytes) {
  for (size_t i = 0; i < record.size(); ++i)
    if (record[i] != Wildcard && record[i] != bytes[i]) return false;
  return true;
}

}  // namespace

ReferenceMatcher::ReferenceMatcher(const RecordSet& set) : set_(set), tables_(MaxAnchor + 1) {
  for (size_t length = 1; length <= MaxAnchor; ++length) tables_[length].length = length;
  for (size_t index = 0; index < set.records.size(); ++index) {
    const Record& record = set.records[index];
    const auto [offset, length] = AnchorOf(record);
    AnchorTable& table = tables_[length];  // a record of wildcards only is anchored nowhere
    if (length == 0) continue;
    uint32_t value = 0;
    for (size_t i = 0; i < length; ++i)
      value = value << 8 | static_cast<uint32_t>(record[offset + i]);
    // A table's bitmap is made only when its first record arrives, as 2^24 bits in 262,144 words.
    // Tables that get no record stay empty, and Scan skips them.
    if (table.present.empty()) table.present.assign((size_t{1} << PresentBits) / 64, 0);
    const uint32_t slot = PresentSlot(value);
    table.present[slot / 64] |= uint64_t{1} << (slot % 64);
    table.records[value].push_back({static_cast<uint32_t>(index), static_cast<uint32_t>(offset)});
  }
}

ReferenceResult ReferenceMatcher::Scan(const uint8_t* bytes, size_t size,
                                       bool listOccurrences) const {
  ReferenceResult result;
  result.occurs.assign(set_.records.size(), false);
  // The best occurrence so far by the engine's rule: (block of its end, start, -index).
  std::tuple<size_t, size_t, int64_t> best{SIZE_MAX, SIZE_MAX, 0};
  for (const AnchorTable& table : tables_) {
    if (table.present.empty()) continue;
    for (size_t at = 0; at + table.length <= size; ++at) {
      const uint32_t value = ValueAt(bytes + at, table.length);
      const uint32_t slot = PresentSlot(value);
      if ((table.present[slot / 64] >> (slot % 64) & 1) == 0) continue;
      const auto found = table.records.find(value);
      if (found == table.records.end()) continue;
      for (const Anchored& anchored : found->second) {
        // An anchor found this close to byte 0 would put the record's start before the buffer.
        if (at < anchored.offset) continue;
        const size_t start = at - anchored.offset;
        const Record& record = set_.records[anchored.record];
        if (start + record.size() > size || !MatchesAt(record, bytes + start)) continue;
        result.occurs[anchored.record] = true;
        if (listOccurrences) result.occurrences.push_back({anchored.record, start});
        // This is the block of the record's last byte: a start of 31990 with 20 elements ends at
        // 32009, which is block 1. Tuple order then prefers the lowest start and, through the
        // negated index, the highest index.
        const std::tuple<size_t, size_t, int64_t> here{(start + record.size() - 1) / ScanBlockSize,
                                                       start,
                                                       -static_cast<int64_t>(anchored.record)};
        if (here < best) best = here;
      }
    }
  }
  // Here 1 - (-index) is index + 1, the record's virus number.
  if (std::get<0>(best) != SIZE_MAX) result.answer = static_cast<int32_t>(1 - std::get<2>(best));
  return result;
}

}  // namespace kestrelon::shapes
