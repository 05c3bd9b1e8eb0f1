#include "pattern_trie.h"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>

#include "host_message.h"

namespace kestrelon::engine {
namespace {

constexpr uint32_t KeySpace = 1u << 24;
constexpr uint32_t PairSpace = 1u << 16;

bool IsWildcard(uint16_t element) { return element == PatternWildcard; }

unsigned KeyMaskOf(const PatternRecord& record) {
  unsigned mask = 0;
  for (unsigned k = 0; k < PatternKeyLength; ++k)
    if (IsWildcard(record.elements[k])) mask |= 1u << k;
  return mask;
}

// The key bytes that a class compares; its wildcard places read as 0.
uint32_t KeepBits(unsigned mask) {
  uint32_t keep = 0;
  for (unsigned k = 0; k < PatternKeyLength; ++k)
    if ((mask & (1u << k)) == 0) keep |= 0xFFu << (8 * (PatternKeyLength - 1 - k));
  return keep;
}

uint32_t KeyOf(const PatternRecord& record) {
  uint32_t key = 0;
  for (unsigned k = 0; k < PatternKeyLength; ++k) {
    const uint16_t element = record.elements[k];
    key = key << 8 | (IsWildcard(element) ? 0u : (element & 0xFFu));
  }
  return key;
}

void SetBit(std::vector<uint64_t>& bits, uint32_t index) {
  bits[index >> 6] |= uint64_t{1} << (index & 63);
}

// Sets the bit of every key that a branched (wildcard) key stands for.
void SetBranchedKeys(std::vector<uint64_t>& bits, uint32_t literalKey, unsigned mask) {
  unsigned places[PatternKeyLength];
  unsigned count = 0;
  for (unsigned k = 0; k < PatternKeyLength; ++k)
    if ((mask & (1u << k)) != 0) places[count++] = 8 * (PatternKeyLength - 1 - k);
  const uint32_t variants = 1u << (8 * count);
  for (uint32_t v = 0; v < variants; ++v) {
    uint32_t key = literalKey;
    for (unsigned i = 0; i < count; ++i) key |= ((v >> (8 * i)) & 0xFFu) << places[i];
    SetBit(bits, key);
  }
}

}  // namespace

PatternTrie::PatternTrie() { BuildFailLinks(); }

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
  BuildKeyIndex();
}

void PatternTrie::CompileRecords() {
  compiled_.clear();
  tailValues_.clear();
  tailMasks_.clear();
  compiled_.reserve(records_.size());
  for (const PatternRecord& record : records_) {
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
  keyBits_.assign(KeySpace / 64, 0);
  literalBits_.assign(KeySpace / 64, 0);
  wildcardMasksUsed_ = 0;
  for (auto& lists : wildcardLists_) lists.clear();

  std::vector<std::pair<uint32_t, uint32_t>> literal;  // key, record index
  for (uint32_t id = 0; id < records_.size(); ++id) {
    const unsigned mask = KeyMaskOf(records_[id]);
    const uint32_t key = KeyOf(records_[id]);
    if (mask == 0) {
      literal.emplace_back(key, id);
      SetBit(keyBits_, key);
      SetBit(literalBits_, key);
    } else {
      wildcardMasksUsed_ |= 1u << mask;
      wildcardLists_[mask][key].push_back(id);
      SetBranchedKeys(keyBits_, key, mask);
    }
  }
  // The record inserted last is tried first.
  for (auto& lists : wildcardLists_)
    for (auto& entry : lists) std::reverse(entry.second.begin(), entry.second.end());
  std::sort(literal.begin(), literal.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second > b.second;
  });

  literalRank_.assign(literalBits_.size(), 0);
  uint32_t ranked = 0;
  for (size_t w = 0; w < literalBits_.size(); ++w) {
    literalRank_[w] = ranked;
    ranked += static_cast<uint32_t>(std::popcount(literalBits_[w]));
  }
  literalOffsets_.assign(1, 0);
  literalIds_.clear();
  literalIds_.reserve(literal.size());
  for (size_t i = 0; i < literal.size(); ++i) {
    literalIds_.push_back(literal[i].second);
    if (i + 1 == literal.size() || literal[i + 1].first != literal[i].first)
      literalOffsets_.push_back(static_cast<uint32_t>(literalIds_.size()));
  }

  pairBits_.assign(PairSpace / 64, 0);
  for (uint32_t pair = 0; pair < PairSpace; ++pair) {
    const uint64_t* words = &keyBits_[pair * 4];  // the 256 keys behind a pair: four words
    if ((words[0] | words[1] | words[2] | words[3]) != 0) SetBit(pairBits_, pair);
  }
}

unsigned PatternTrie::Candidates(const uint8_t* p, CandidateSpan* spans) const {
  const uint32_t key = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
  unsigned count = 0;
  const uint64_t word = literalBits_[key >> 6];
  const uint64_t bit = uint64_t{1} << (key & 63);
  if ((word & bit) != 0) {
    const uint32_t rank =
        literalRank_[key >> 6] + static_cast<uint32_t>(std::popcount(word & (bit - 1)));
    spans[count++] = {literalIds_.data() + literalOffsets_[rank],
                      literalIds_.data() + literalOffsets_[rank + 1]};
  }
  for (unsigned mask = 1; mask < KeyMaskCount; ++mask) {
    if ((wildcardMasksUsed_ & (1u << mask)) == 0) continue;
    const auto found = wildcardLists_[mask].find(key & KeepBits(mask));
    if (found == wildcardLists_[mask].end()) continue;
    spans[count++] = {found->second.data(), found->second.data() + found->second.size()};
  }
  return count;
}

size_t PatternTrie::MemoryBytes() const {
  size_t bytes = sizeof(*this);
  for (const PatternRecord& record : records_)
    bytes += sizeof(record) + record.elements.capacity() * sizeof(uint16_t) +
             record.name.capacity();
  bytes += compiled_.capacity() * sizeof(CompiledPattern);
  bytes += tailValues_.capacity() + tailMasks_.capacity();
  bytes += (pairBits_.capacity() + keyBits_.capacity() + literalBits_.capacity()) * 8;
  bytes += (literalRank_.capacity() + literalOffsets_.capacity() + literalIds_.capacity()) * 4;
  for (const auto& lists : wildcardLists_)
    for (const auto& entry : lists) bytes += 48 + entry.second.capacity() * 4;
  return bytes;
}

}  // namespace kestrelon::engine
