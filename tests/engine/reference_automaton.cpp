#include "reference_automaton.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace kestrelon::test {
namespace {

constexpr size_t BlockSize = 32000;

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
    : patterns_(std::move(patterns)), root_(NewNode()) {
  for (const ReferencePattern& pattern : patterns_) {
    maxLength_ = std::max(maxLength_, pattern.elements.size());
    groupCount_ = std::max<uint32_t>(groupCount_, pattern.group);
    Insert(pattern, root_, 0);
  }
  BuildFailLinks();
}

ReferenceAutomaton::Node* ReferenceAutomaton::NewNode() {
  nodes_.push_back(std::make_unique<Node>());
  return nodes_.back().get();
}

void ReferenceAutomaton::Insert(const ReferencePattern& pattern, Node* node, size_t depth) {
  if (depth == 3) {
    node->terminal = true;
    node->patterns.push_back(&pattern);
    return;
  }
  const uint16_t element = pattern.elements[depth];
  // A literal has one child, a wildcard all 256.
  const unsigned first = element == ReferenceWildcard ? 0 : (element & 0xFFu);
  const unsigned last = element == ReferenceWildcard ? 255 : first;
  for (unsigned value = first; value <= last; ++value) {
    if (node->children[value] == nullptr) node->children[value] = NewNode();
    Insert(pattern, node->children[value], depth + 1);
  }
}

void ReferenceAutomaton::BuildFailLinks() {
  std::deque<Node*> queue{root_};
  while (!queue.empty()) {
    Node* node = queue.front();
    queue.pop_front();
    if (node->terminal) continue;
    for (unsigned c = 0; c < 256; ++c) {
      Node* target = node->fail != nullptr ? node->fail->children[c] : root_;
      if (node->children[c] != nullptr) {
        node->children[c]->fail = target;
        queue.push_back(node->children[c]);
      } else {
        node->children[c] = target;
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
  const Node* node = root_;
  for (size_t i = begin; i < end; ++i) {
    node = node->children[window[i]];
    if (!node->terminal) continue;
    for (auto it = node->patterns.rbegin(); it != node->patterns.rend(); ++it) {
      const ReferencePattern* pattern = *it;
      if (!Verify(window, i - 2, end, *pattern)) continue;
      if (pattern->group == 0) return &pattern->name;
      uint32_t& counter = counters[pattern->group];
      if (pattern->partOrdinal == counter + 1) {
        ++counter;
        if (counter == pattern->totalParts) return &pattern->name;
      }
    }
    node = node->fail;
  }
  return nullptr;
}

const std::string* ReferenceAutomaton::Scan(std::string_view file) const {
  std::vector<uint8_t> window(maxLength_ + BlockSize);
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
