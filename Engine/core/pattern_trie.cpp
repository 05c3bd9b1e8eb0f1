#include "pattern_trie.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <utility>

#include "host_message.h"

namespace kestrelon::engine {
namespace {

bool IsWildcard(uint16_t element) { return element == PatternWildcard; }

unsigned KeyMaskOf(const PatternRecord& record) {
  unsigned mask = 0;
  for (unsigned k = 0; k < PatternKeyLength; ++k)
    if (IsWildcard(record.elements[k])) mask |= 1u << k;
  return mask;
}

// Keys hold element k in bits 8k to 8k + 7, as a little-endian load of the window bytes does.
uint32_t KeyOf(const PatternRecord& record, unsigned elements) {
  uint32_t key = 0;
  for (unsigned k = 0; k < elements; ++k) {
    const uint16_t element = record.elements[k];
    key |= (IsWildcard(element) ? 0u : (element & 0xFFu)) << (8 * k);
  }
  return key;
}

// The key bytes that a wildcard class compares; its wildcard places read as 0.
uint32_t KeepBits(unsigned mask) {
  uint32_t keep = 0;
  for (unsigned k = 0; k < PatternKeyLength; ++k)
    if ((mask & (1u << k)) == 0) keep |= 0xFFu << (8 * k);
  return keep;
}

// Whether the record begins with `count` literal elements.
bool HasLiteralStart(const PatternRecord& record, unsigned count) {
  if (record.elements.size() < count) return false;
  for (unsigned k = 0; k < count; ++k)
    if (IsWildcard(record.elements[k])) return false;
  return true;
}

void SetBit(std::vector<uint64_t>& bits, uint32_t index) {
  bits[index >> 6] |= uint64_t{1} << (index & 63);
}

// Calls visit with every key that a branched (wildcard) key stands for.
template <typename Visit>
void ForEachBranchedKey(uint32_t literalKey, unsigned mask, Visit visit) {
  unsigned places[PatternKeyLength];
  unsigned count = 0;
  for (unsigned k = 0; k < PatternKeyLength; ++k)
    if ((mask & (1u << k)) != 0) places[count++] = 8 * k;
  const uint32_t variants = 1u << (8 * count);
  for (uint32_t v = 0; v < variants; ++v) {
    uint32_t key = literalKey;
    for (unsigned i = 0; i < count; ++i) key |= ((v >> (8 * i)) & 0xFFu) << places[i];
    visit(key);
  }
}

// Calls visit(k, word) for every run of eight literal elements, k its offset and word its bytes
// as a little-endian load reads them; `maxOffset` bounds k.
template <typename Visit>
void ForEachLiteralRun(const PatternRecord& record, size_t maxOffset, Visit visit) {
  uint64_t word = 0;
  size_t literal = 0;
  for (size_t j = 0; j < record.elements.size(); ++j) {
    const uint16_t element = record.elements[j];
    if (IsWildcard(element)) {
      literal = 0;
      continue;
    }
    word = (word >> 8) | uint64_t{static_cast<uint8_t>(element)} << 56;
    if (++literal < 8) continue;
    const size_t k = j - 7;
    if (k > maxOffset) return;
    visit(k, word);
  }
}

// How likely a run is to occur in data: padding and filler bytes and runs of few distinct bytes
// are common, and so are runs that several records share.
unsigned RunCost(uint64_t word, unsigned sharedBy) {
  unsigned filler = 0;
  unsigned distinct = 0;
  uint64_t seen[4] = {};
  for (unsigned i = 0; i < 8; ++i) {
    const auto byte = static_cast<uint8_t>(word >> (8 * i));
    filler += byte == 0x00 || byte == 0xFF;
    const uint64_t bit = uint64_t{1} << (byte & 63);
    distinct += (seen[byte >> 6] & bit) == 0;
    seen[byte >> 6] |= bit;
  }
  return 16 * filler + 8 * (8 - distinct) + sharedBy;
}

}  // namespace

PatternTrie::PatternTrie() { BuildFailLinks(); }
PatternTrie::~PatternTrie() = default;

void PatternTrie::RaiseMaxPatternLength(uint32_t length) {
  maxPatternLength_ = std::max(maxPatternLength_, length);
}

int PatternTrie::InsertPattern(PatternRecord record) {
  if (record.elements.size() < PatternKeyLength) return -1;
  if (KeyMaskOf(record) == KeyMaskCount) return -1;
  try {
    groupCount_ = std::max<uint32_t>(groupCount_, record.group);
    records_.push_back(std::move(record));
  } catch (const std::bad_alloc&) {
    ShowMessage("Out of memory - nodes.", "Kestrelon");
    return -1;
  }
  return 0;
}

void PatternTrie::BuildFailLinks() {
  CompileRecords();
  ChooseAnchors();
  BuildKeyIndex();
}

void PatternTrie::ChooseAnchors() {
  anchorOffsets_.assign(records_.size(), NoAnchor);
  maxAnchorOffset_ = 0;
  // Group parts must be seen in start order, which only start anchors give without look-ahead.
  const size_t maxOffset = groupCount_ == 0 ? SIZE_MAX : 0;
  auto countIndex = [](uint64_t word) {
    return static_cast<size_t>((word * 0xD6E8FEB86659FD93ull) >> (64 - RunCountBits));
  };
  std::vector<uint8_t> sharedBy(size_t{1} << RunCountBits, 0);  // hashed, saturating
  for (const PatternRecord& record : records_)
    ForEachLiteralRun(record, maxOffset, [&](size_t, uint64_t word) {
      uint8_t& count = sharedBy[countIndex(word)];
      if (count != UINT8_MAX) ++count;
    });
  for (uint32_t id = 0; id < records_.size(); ++id) {
    unsigned bestCost = UINT_MAX;
    ForEachLiteralRun(records_[id], maxOffset, [&](size_t k, uint64_t word) {
      const unsigned shared = sharedBy[countIndex(word)];
      if (shared >= bestCost) return;  // the sharing alone is no better
      const unsigned cost = RunCost(word, shared);
      if (cost >= bestCost) return;
      bestCost = cost;
      anchorOffsets_[id] = static_cast<uint32_t>(k);
    });
    if (anchorOffsets_[id] != NoAnchor)
      maxAnchorOffset_ = std::max(maxAnchorOffset_, anchorOffsets_[id]);
  }
}

void PatternTrie::CompileRecords() {
  compiled_.clear();
  tailValues_.clear();
  tailMasks_.clear();
  compiled_.reserve(records_.size());
  heads_.clear();
  heads_.reserve(records_.size());
  for (const PatternRecord& record : records_) {
    Head head;
    for (size_t k = 0; k < std::min<size_t>(8, record.elements.size()); ++k) {
      if (IsWildcard(record.elements[k])) continue;
      head.value |= uint64_t{static_cast<uint8_t>(record.elements[k])} << (8 * k);
      head.mask |= uint64_t{0xFF} << (8 * k);
    }
    heads_.push_back(head);
    CompiledPattern pattern;
    pattern.length = static_cast<uint32_t>(record.elements.size());
    pattern.tailOffset = static_cast<uint32_t>(tailValues_.size());
    pattern.group = record.group;
    pattern.totalParts = record.totalParts;
    pattern.partOrdinal = record.partOrdinal;
    pattern.name = &record.name;
    for (size_t j = PatternKeyLength; j < record.elements.size(); ++j) {
      const bool wildcard = IsWildcard(record.elements[j]);
      pattern.tailHasWildcards |= wildcard;
      tailValues_.push_back(wildcard ? 0 : static_cast<uint8_t>(record.elements[j]));
      tailMasks_.push_back(wildcard ? 0x00 : 0xFF);
    }
    compiled_.push_back(pattern);
  }
}

void PatternTrie::BuildKeyIndex() {
  longFilter_.assign((size_t{1} << LongFilterBits) / 64, 0);
  strongFilter_.assign((size_t{1} << ShortFilterBits) / 64, 0);
  weakFilter_.assign((size_t{1} << ShortFilterBits) / 64, 0);
  hasWeak_ = false;
  using Entries = std::vector<std::pair<uint32_t, uint32_t>>;  // key, record index
  Entries longStart;
  Entries strong;
  Entries weak;
  std::array<Entries, KeyMaskCount> wildcard;
  for (uint32_t id = 0; id < records_.size(); ++id) {
    const PatternRecord& record = records_[id];
    if (anchorOffsets_[id] != NoAnchor) {
      uint8_t anchor[8];
      for (unsigned k = 0; k < 8; ++k)
        anchor[k] = static_cast<uint8_t>(record.elements[anchorOffsets_[id] + k]);
      uint64_t word;
      std::memcpy(&word, anchor, sizeof word);
      SetBit(longFilter_, LongFilterIndex(word));
      longStart.emplace_back(LongKey(anchor), id);
      continue;
    }
    anchorOffsets_[id] = 0;  // found by its start
    if (HasLiteralStart(record, 4)) {
      const uint32_t key = KeyOf(record, 4);
      SetBit(strongFilter_, FilterIndex(key, ShortFilterBits));
      strong.emplace_back(key, id);
      continue;
    }
    hasWeak_ = true;
    const unsigned mask = KeyMaskOf(record);
    const uint32_t key = KeyOf(record, PatternKeyLength);
    (mask == 0 ? weak : wildcard[mask]).emplace_back(key, id);
    ForEachBranchedKey(key, mask, [&](uint32_t branched) {
      SetBit(weakFilter_, FilterIndex(branched, ShortFilterBits));
    });
  }
  longLists_.Build(std::move(longStart));
  strongLists_.Build(std::move(strong));
  weakLists_.Build(std::move(weak));
  for (unsigned mask = 1; mask < KeyMaskCount; ++mask)
    wildcardLists_[mask].Build(std::move(wildcard[mask]));
}

unsigned PatternTrie::Candidates(const uint8_t* p, size_t available, CandidateSpan* spans) const {
  const uint32_t key3 = static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16;
  unsigned count = 0;
  auto add = [&](CandidateSpan span) {
    if (span.begin != span.end) spans[count++] = span;
  };
  if (available >= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if ((TestBit(longFilter_, LongFilterIndex(word)) & 1) != 0) add(longLists_.Find(LongKey(p)));
  }
  if (available >= 4) {
    const uint32_t key4 = key3 | static_cast<uint32_t>(p[3]) << 24;
    if ((TestBit(strongFilter_, FilterIndex(key4, ShortFilterBits)) & 1) != 0)
      add(strongLists_.Find(key4));
  }
  if (!hasWeak_ || (TestBit(weakFilter_, FilterIndex(key3, ShortFilterBits)) & 1) == 0)
    return count;
  add(weakLists_.Find(key3));
  for (unsigned mask = 1; mask < KeyMaskCount; ++mask)
    if (!wildcardLists_[mask].Empty()) add(wildcardLists_[mask].Find(key3 & KeepBits(mask)));
  return count;
}

bool PatternTrie::MayStartNearEnd(const uint8_t* p, size_t available) const {
  const uint32_t key3 = static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16;
  if ((TestBit(weakFilter_, FilterIndex(key3, ShortFilterBits)) & 1) != 0) return true;
  if (available < 4) return false;
  const uint32_t key4 = key3 | static_cast<uint32_t>(p[3]) << 24;
  return (TestBit(strongFilter_, FilterIndex(key4, ShortFilterBits)) & 1) != 0;
}

size_t PatternTrie::MemoryBytes() const {
  size_t bytes = sizeof(*this);
  for (const PatternRecord& record : records_)
    bytes +=
        sizeof(record) + record.elements.capacity() * sizeof(uint16_t) + record.name.capacity();
  bytes += compiled_.capacity() * sizeof(CompiledPattern) + heads_.capacity() * sizeof(Head);
  bytes += tailValues_.capacity() + tailMasks_.capacity() + anchorOffsets_.capacity() * 4;
  bytes += (longFilter_.capacity() + strongFilter_.capacity() + weakFilter_.capacity()) * 8;
  bytes += longLists_.MemoryBytes() + strongLists_.MemoryBytes() + weakLists_.MemoryBytes();
  for (const KeyedLists& lists : wildcardLists_) bytes += lists.MemoryBytes();
  return bytes;
}

}  // namespace kestrelon::engine
