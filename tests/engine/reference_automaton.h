// The plain byte-at-a-time automaton that the engine's matcher must agree with: a trie of
// 256-way nodes over the first three elements, completed with fail links breadth first, run
// over the file in blocks of 32000 bytes behind a carried-over tail. It is written for clarity,
// not speed, and shares no code with the engine.
#ifndef KESTRELON_TESTS_ENGINE_REFERENCE_AUTOMATON_H
#define KESTRELON_TESTS_ENGINE_REFERENCE_AUTOMATON_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelon::test {

inline constexpr uint16_t ReferenceWildcard = 0xFF38;

struct ReferencePattern {
  std::vector<uint16_t> elements;
  std::string name;
  uint16_t group = 0;
  uint16_t totalParts = 0;
  uint16_t partOrdinal = 0;
};

// The body text of a pattern file for these elements ("??" for a wildcard).
std::string PatternHexText(const std::vector<uint16_t>& elements);

class ReferenceAutomaton {
 public:
  // Inserts the patterns in order (each with at least three elements and a literal key element).
  // A wildcard key element branches over all 256 byte values.
  explicit ReferenceAutomaton(std::vector<ReferencePattern> patterns);
  ReferenceAutomaton(const ReferenceAutomaton&) = delete;
  ReferenceAutomaton& operator=(const ReferenceAutomaton&) = delete;

  // The name reported for a file holding these bytes, or nullptr.
  const std::string* Scan(std::string_view file) const;

 private:
  struct Node {
    bool terminal = false;
    std::vector<const ReferencePattern*> patterns;  // in insertion order; tried last first
    std::array<Node*, 256> children{};
    Node* fail = nullptr;
  };

  Node* NewNode();
  void Insert(const ReferencePattern& pattern, Node* node, size_t depth);
  void BuildFailLinks();
  const std::string* MatchWindow(const std::vector<uint8_t>& window, size_t begin,
                                 size_t end) const;
  static bool Verify(const std::vector<uint8_t>& window, size_t start, size_t end,
                     const ReferencePattern& pattern);

  std::vector<ReferencePattern> patterns_;
  std::vector<std::unique_ptr<Node>> nodes_;
  Node* root_;
  size_t maxLength_ = 0;
  uint32_t groupCount_ = 0;
};

}  // namespace kestrelon::test

#endif
