#include "reference_automaton.h"

#include <algorithm>
#include <cstring>

namespace kestrelon::test {
namespace {

constexpr size_t BlockSize = 32000;
// Enough spare chunks for two key wildcards' tables.
constexpr size_t MaxSpareChunks = 16;

}  // namespace

std::string PatternHexText(const std::vector<uint16_t>& elements) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string text;
  for (uint16_t element : elements) {
    if (element == ReferenceWildcard) {
      text += "??";
    } else {
      text += Digits[element >> 4];
      text += Digits[element & 15];
    }
  }
  return text;
}

ReferenceAutomaton::ReferenceAutomaton(std::vector<ReferencePattern> patterns)
    : patterns_(std::move(patterns)) {
  NewNode(0);  // the root
  for (const ReferencePattern& pattern : patterns_) {
    maxLength_ = std::max(maxLength_, pattern.elements.size());
    groupCount_ = std::max<uint32_t>(groupCount_, pattern.group);
    Insert(pattern, Root, 0);
  }
  BuildFailLinks();
}

ReferenceAutomaton::~ReferenceAutomaton() {
  // Memory a fresh allocation hands out is cold, and under AddressSanitizer it is pages its
  // quarantine has never touched: faulting them in cost the fuzz target more than all the work
  // done in them.
  std::vector<TableChunk>& spare = SpareChunks();
  for (TableChunk& chunk : tableChunks_)
    if (spare.size() < MaxSpareChunks) spare.push_back(std::move(chunk));
}

std::vector<ReferenceAutomaton::TableChunk>& ReferenceAutomaton::SpareChunks() {
  thread_local std::vector<TableChunk> spare;
  return spare;
}

ReferenceAutomaton::NodeIndex ReferenceAutomaton::NewNode(size_t depth) {
  Node& node = nodes_.emplace_back();
  if (depth < 3) {
    if (tablesMade_ % TablesPerChunk == 0) {
      std::vector<TableChunk>& spare = SpareChunks();
      if (spare.empty()) {
        tableChunks_.push_back(std::make_unique_for_overwrite<Transitions[]>(TablesPerChunk));
      } else {
        tableChunks_.push_back(std::move(spare.back()));
        spare.pop_back();
      }
    }
    node.children = &tableChunks_.back()[tablesMade_++ % TablesPerChunk];
    node.children->fill(NoNode);
  }
  return static_cast<NodeIndex>(nodes_.size() - 1);
}

void ReferenceAutomaton::Insert(const ReferencePattern& pattern, NodeIndex node, size_t depth) {
  if (depth == 3) {
    nodes_[node].terminal = true;
    entries_.push_back({&pattern, nodes_[node].patterns});
    nodes_[node].patterns = static_cast<uint32_t>(entries_.size() - 1);
    return;
  }
  const uint16_t element = pattern.elements[depth];
  // A literal has one child, a wildcard all 256.
  const unsigned first = element == ReferenceWildcard ? 0 : (element & 0xFFu);
  const unsigned last = element == ReferenceWildcard ? 255 : first;
  Transitions& children = *nodes_[node].children;
  for (unsigned value = first; value <= last; ++value) {
    if (children[value] == NoNode) children[value] = NewNode(depth + 1);
    Insert(pattern, children[value], depth + 1);
  }
}

void ReferenceAutomaton::BuildFailLinks() {
  // The root's missing transitions lead back to the root, every other node's where its fail
  // node's lead.
  static const Transitions ToRoot = [] {
    Transitions all;
    all.fill(Root);
    return all;
  }();
  std::vector<NodeIndex> queue{Root};  // first in, first out: `next` is the front
  for (size_t next = 0; next < queue.size(); ++next) {
    const Node& node = nodes_[queue[next]];
    if (node.terminal) continue;
    Transitions& children = *node.children;
    const Transitions& targets = node.fail != NoNode ? *nodes_[node.fail].children : ToRoot;
    for (unsigned c = 0; c < 256; ++c) {
      if (children[c] != NoNode) {
        nodes_[children[c]].fail = targets[c];
        queue.push_back(children[c]);
      } else {
        children[c] = targets[c];
      }
    }
  }
}

bool ReferenceAutomaton::Verify(const std::vector<uint8_t>& window, size_t start, size_t end,
                                const ReferencePattern& pattern) {
  if (start + pattern.elements.size() > end) return false;
  for (size_t j = 3; j < pattern.elements.size(); ++j) {
    const uint16_t element = pattern.elements[j];
    if (element != ReferenceWildcard && element != window[start + j]) return false;
  }
  return true;
}

const std::string* ReferenceAutomaton::MatchWindow(const std::vector<uint8_t>& window, size_t begin,
                                                   size_t end) const {
  std::vector<uint32_t> counters(groupCount_ + 1, 0);
  NodeIndex at = Root;
  for (size_t i = begin; i < end; ++i) {
    at = (*nodes_[at].children)[window[i]];
    const Node& node = nodes_[at];
    if (!node.terminal) continue;
    for (uint32_t e = node.patterns; e != NoEntry; e = entries_[e].next) {
      const ReferencePattern* pattern = entries_[e].pattern;
      if (!Verify(window, i - 2, end, *pattern)) continue;
      if (pattern->group == 0) return &pattern->name;
      uint32_t& counter = counters[pattern->group];
      if (pattern->partOrdinal == counter + 1) {
        ++counter;
        if (counter == pattern->totalParts) return &pattern->name;
      }
    }
    at = node.fail;
  }
  return nullptr;
}

const std::string* ReferenceAutomaton::Scan(std::string_view file) const {
  // What lies in the window before a read is never looked at: the first block starts behind the
  // tail's place, and later ones behind the tail carried over.
  thread_local std::vector<uint8_t> window;
  window.resize(maxLength_ + BlockSize);
  size_t offset = 0;
  auto read = [&]() {
    const size_t got = std::min(BlockSize, file.size() - offset);
    if (got > 0) std::memcpy(window.data() + maxLength_, file.data() + offset, got);
    offset += got;
    return got;
  };
  size_t begin = maxLength_;
  size_t got = read();
  while (got > 0) {
    if (const std::string* name = MatchWindow(window, begin, maxLength_ + got)) return name;
    if (got == BlockSize) {
      std::memmove(window.data(), window.data() + BlockSize, maxLength_);
      begin = 0;
    }
    got = read();
  }
  return nullptr;
}

}  // namespace kestrelon::test
