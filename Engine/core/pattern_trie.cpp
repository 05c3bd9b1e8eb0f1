#include "pattern_trie.h"

#include <algorithm>
#include <array>
#include <new>
#include <utility>

#include "anchor_choice.h"
#include "host_message.h"

namespace kestrelon::engine {
namespace {

bool IsWildcard(uint16_t element) { return element == PatternWildcard; }

bool HasLiteralKeyElement(const PatternRecord& record) {
  for (unsigned k = 0; k < PatternKeyLength; ++k)
    if (!IsWildcard(record.elements[k])) return true;
  return false;
}

// Elements [offset, offset + count) as bytes, a wildcard and a place past the end read as 0.
template <size_t Size>
std::array<uint8_t, Size> BytesAt(const PatternRecord& record, size_t offset, size_t count) {
  std::array<uint8_t, Size> bytes{};
  for (size_t i = 0; i < count && offset + i < record.elements.size(); ++i) {
    const uint16_t element = record.elements[offset + i];
    bytes[i] = IsWildcard(element) ? 0 : static_cast<uint8_t>(element);
  }
  return bytes;
}

// A record found through a literal run, waiting for its pass.
struct RunRecord {
  uint32_t id;
  RunAnchor run;
};

unsigned RunWidth(const RunAnchor& run) { return std::min<uint32_t>(run.length, 4); }

}  // namespace

PatternTrie::PatternTrie() : scanPath_(BestGramScanPath()) { BuildFailLinks(); }
PatternTrie::~PatternTrie() = default;

void PatternTrie::RaiseMaxPatternLength(uint32_t length) {
  maxPatternLength_ = std::max(maxPatternLength_, length);
}

bool PatternTrie::SetScanPath(GramScanPath path) {
  if (!CpuSupports(path)) return false;
  scanPath_ = path;
  return true;
}

int PatternTrie::InsertPattern(PatternRecord record) {
  if (record.elements.size() < PatternKeyLength) return -1;
  if (!HasLiteralKeyElement(record)) return -1;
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
  BuildAnchors();
}

void PatternTrie::BuildAnchors() {
  windows_ = WindowAnchorIndex();
  runPasses_.clear();
  anchorOffsets_.assign(records_.size(), 0);
  maxAnchorOffset_ = 0;
  std::vector<RunRecord> runRecords;
  for (uint32_t id = 0; id < records_.size(); ++id) {
    const PatternRecord& record = records_[id];
    if (const std::optional<WindowAnchor> window = ChooseWindowAnchor(record.elements)) {
      const auto bytes = BytesAt<AnchorWindowLength>(record, window->offset, AnchorWindowLength);
      uint64_t word;
      std::memcpy(&word, bytes.data(), sizeof word);
      windows_.Add(word, window->wildcardAt, id);
      anchorOffsets_[id] = window->offset;
    } else {
      const RunAnchor run = ChooseRunAnchor(record.elements);  // a key element is literal
      runRecords.push_back({id, run});
      anchorOffsets_[id] = run.offset;
    }
    maxAnchorOffset_ = std::max(maxAnchorOffset_, anchorOffsets_[id]);
  }
  windows_.Finish();
  // One pass per gram width, as fast as its shortest run allows: a run of L bytes holds a
  // sampled gram of width w when the stride is at most L - w + 1.
  for (unsigned width = 4; width >= 1; --width) {
    unsigned stride = 0;
    for (const RunRecord& r : runRecords)
      if (RunWidth(r.run) == width)
        stride =
            stride == 0 ? r.run.length - width + 1 : std::min(stride, r.run.length - width + 1);
    if (stride == 0) continue;
    RunAnchorPass& pass = runPasses_.emplace_back(width, stride);
    for (const RunRecord& r : runRecords) {
      if (RunWidth(r.run) != width) continue;
      // Runs of eight literals or more always make a window, so this run is shorter.
      const auto bytes =
          BytesAt<AnchorWindowLength>(records_[r.id], r.run.offset, width + stride - 1);
      pass.Add(bytes.data(), r.id);
    }
    pass.Finish();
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
      tailValues_.push_back(wildcard ? 0 : static_cast<uint8_t>(record.elements[j]));
      tailMasks_.push_back(wildcard ? 0x00 : 0xFF);
    }
    compiled_.push_back(pattern);
  }
}

size_t PatternTrie::MemoryBytes() const {
  size_t bytes = sizeof(*this);
  for (const PatternRecord& record : records_)
    bytes +=
        sizeof(record) + record.elements.capacity() * sizeof(uint16_t) + record.name.capacity();
  bytes += compiled_.capacity() * sizeof(CompiledPattern) + heads_.capacity() * sizeof(Head);
  bytes += tailValues_.capacity() + tailMasks_.capacity() + anchorOffsets_.capacity() * 4;
  bytes += windows_.MemoryBytes();
  for (const RunAnchorPass& pass : runPasses_) bytes += pass.MemoryBytes();
  return bytes;
}

}  // namespace kestrelon::engine
