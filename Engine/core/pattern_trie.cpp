#include "pattern_trie.h"

#include <algorithm>
#include <new>
#include <utility>

#include "anchor_choice.h"
#include "host_message.h"
#include "masked_key_choice.h"

namespace kestrelon::engine {
namespace {

bool IsWildcard(uint16_t element) { return element == PatternWildcard; }

bool HasLiteralKeyElement(const PatternRecord& record) {
  for (unsigned k = 0; k < PatternKeyLength; ++k)
    if (!IsWildcard(record.elements[k])) return true;
  return false;
}

// The record's bytes from `offset` on, a wildcard and a place past the end read as 0, with the
// bytes it fixes.
KeyWindow FixedWindow(const PatternRecord& record, size_t offset) {
  KeyWindow window;
  for (size_t i = 0; i < KeyWindow::Span && offset + i < record.elements.size(); ++i) {
    const uint16_t element = record.elements[offset + i];
    if (IsWildcard(element)) continue;
    window.bytes[i] = static_cast<uint8_t>(element);
    window.fixed |= uint32_t{1} << i;
  }
  return window;
}

// The record's bytes around its masked key at `offset`, from as far before it as the pair filter
// looks.
KeyWindow KeyWindowAt(const PatternRecord& record, size_t offset) {
  const auto lead = static_cast<unsigned>(std::min<size_t>(offset, KeyWindow::MaxLead));
  KeyWindow window = FixedWindow(record, offset - lead);
  window.lead = lead;
  return window;
}

// The record's window at `offset` as a little-endian word.
uint64_t WindowWord(const PatternRecord& record, size_t offset) {
  static_assert(KeyWindow::Span >= AnchorWindowLength);
  const KeyWindow window = FixedWindow(record, offset);
  uint64_t word = 0;
  for (size_t i = 0; i < AnchorWindowLength; ++i) word |= uint64_t{window.bytes[i]} << (8 * i);
  return word;
}

// No sampled gram holds a window's last place, so a wildcard there (or the place past the
// record's end) costs the gram bitmap nothing.
constexpr int LastWindowPlace = AnchorWindowLength - 1;

// Windows with a wildcard within their grams go on through the gram bitmap, when no masked pass
// runs, while they set at most this share of its largest size.
constexpr size_t WildcardGramShare = 32;

struct WindowRecord {
  uint32_t id;
  WindowAnchor window;
};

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

MaskedKeyPlan PatternTrie::PlanKeys(const std::vector<uint32_t>& ids) const {
  std::vector<const std::vector<uint16_t>*> elements;
  elements.reserve(ids.size());
  for (uint32_t id : ids) elements.push_back(&records_[id].elements);
  return PlanMaskedKeys(elements);
}

void PatternTrie::BuildAnchors() {
  windows_ = WindowAnchorIndex();
  maskedPass_ = MaskedKeyPass();
  anchorOffsets_.assign(records_.size(), 0);
  maxAnchorOffset_ = 0;
  std::vector<WindowRecord> windowed;
  std::vector<WindowRecord> wildcardGrams;  // a wildcard within the window's grams
  std::vector<uint32_t> masked;
  size_t wildcardGramBits = 0;
  for (uint32_t id = 0; id < records_.size(); ++id) {
    const std::optional<WindowAnchor> window = ChooseWindowAnchor(records_[id].elements);
    if (!window) {
      masked.push_back(id);
    } else if (window->wildcardAt < 0 || window->wildcardAt == LastWindowPlace) {
      windowed.push_back({id, *window});
    } else {
      wildcardGrams.push_back({id, *window});
      wildcardGramBits += WindowAnchorIndex::GramBitsOf(window->wildcardAt);
    }
  }
  // The wildcard grams fill the gram bitmap beyond a share of it: such windows join the masked
  // pass.
  if (wildcardGramBits > (size_t{1} << GramIndexBits) / WildcardGramShare) {
    for (const WindowRecord& r : wildcardGrams) masked.push_back(r.id);
    wildcardGrams.clear();
  }
  MaskedKeyPlan plan = PlanKeys(masked);
  // A pass that probes every position under its masks anyway takes the windows with a wildcard
  // in their grams too, which would fill the gram bitmap, and is planned again with them. A
  // pass of nibble tables or shift-or costs by the keys it holds, so they stay where they are.
  const auto probesEveryPosition = [](const MaskedKeyPlan& p) {
    return !p.masks.empty() && MaskedKeyPass::ProbeFor(p) == MaskedKeyPass::Probe::HashedBitmap;
  };
  bool joinsProbe = probesEveryPosition(plan);
  if (joinsProbe && !wildcardGrams.empty()) {
    for (const WindowRecord& r : wildcardGrams) masked.push_back(r.id);
    wildcardGrams.clear();
    plan = PlanKeys(masked);
    joinsProbe = probesEveryPosition(plan);
  }
  windowed.insert(windowed.end(), wildcardGrams.begin(), wildcardGrams.end());
  // With the masks probed at every position anyway, a windowed record whose window's grams are
  // commoner than its key under them costs less as a key, as a short record's window often does.
  // A key also costs its bit in the probe's bitmap, hit under every mask at every position.
  const double keyBitmapChance = static_cast<double>(plan.masks.size()) * MaskedKeyPass::BitChance;
  std::vector<WindowRecord> kept;     // found through their windows
  std::vector<MaskedKey> keysOfKept;  // their keys under the masks, where they have one
  for (const auto& [id, window] : windowed) {
    const std::vector<uint16_t>& elements = records_[id].elements;
    if (joinsProbe) {
      const double windowChance = WindowChance(elements, window.offset);
      const std::optional<MaskedKey> key = BestKeyUnder(plan.masks, elements);
      if (key && key->chance + keyBitmapChance < windowChance) {
        masked.push_back(id);
        plan.keys.push_back(*key);
        continue;
      }
      if (key) keysOfKept.push_back(*key);
    }
    kept.push_back({id, window});
  }
  const auto passOf = [&](const MaskedKeyPlan& keys, const std::vector<uint32_t>& ids) {
    MaskedKeyPass pass(keys.masks);
    for (size_t i = 0; i < ids.size(); ++i)
      pass.Add(keys.keys[i].maskIndex, keys.keys[i].value, ids[i],
               KeyWindowAt(records_[ids[i]], keys.keys[i].offset));
    pass.Finish();
    return pass;
  };
  maskedPass_ = passOf(plan, masked);
  // Behind the pair filter a key costs about as often as its rarest pair occurs, while the gram
  // scan costs every fourth position whatever its windows hold: when every windowed record has a
  // key under the masks, they all join a pass that the filter guards, and no gram scan runs.
  if (maskedPass_.PairFiltered() && !kept.empty() && keysOfKept.size() == kept.size()) {
    for (size_t i = 0; i < kept.size(); ++i) {
      masked.push_back(kept[i].id);
      plan.keys.push_back(keysOfKept[i]);
    }
    MaskedKeyPass joined = passOf(plan, masked);
    if (joined.PairFiltered()) {
      maskedPass_ = std::move(joined);
      kept.clear();
    } else {
      masked.resize(masked.size() - keysOfKept.size());
      plan.keys.resize(plan.keys.size() - keysOfKept.size());
    }
  }
  for (const auto& [id, window] : kept) {
    windows_.Add(WindowWord(records_[id], window.offset), window.wildcardAt, id);
    anchorOffsets_[id] = window.offset;
  }
  windows_.Finish();
  for (size_t i = 0; i < masked.size(); ++i) anchorOffsets_[masked[i]] = plan.keys[i].offset;
  for (uint32_t offset : anchorOffsets_) maxAnchorOffset_ = std::max(maxAnchorOffset_, offset);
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
    for (size_t k = 0; k < std::min<size_t>(HeadLength, record.elements.size()); ++k) {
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
  bytes += maskedPass_.MemoryBytes();
  return bytes;
}

}  // namespace kestrelon::engine
