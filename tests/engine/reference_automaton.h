// The plain byte-at-a-time automaton that the engine's matcher must agree with: a trie of
// 256-way nodes over the first three elements, completed with fail links breadth first, run
// over the file in blocks of 32000 bytes behind a carried-over tail. It is written for clarity,
// not speed, and shares no code with the engine; only its memory is laid out with care, since
// the fuzz target builds one for every input and a key wildcard makes hundreds of nodes: the
// transition tables come in chunks that the next automaton of the thread fills again, and the
// scan's window is the thread's.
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
  ~ReferenceAutomaton();
  ReferenceAutomaton(const ReferenceAutomaton&) = delete;
  ReferenceAutomaton& operator=(const ReferenceAutomaton&) = delete;

  // The name reported for a file holding these bytes, or nullptr.
  const std::string* Scan(std::string_view file) const;

 private:
  using NodeIndex = uint32_t;
  static constexpr NodeIndex NoNode = UINT32_MAX;
  static constexpr NodeIndex Root = 0;
  static constexpr uint32_t NoEntry = UINT32_MAX;
  using Transitions = std::array<NodeIndex, 256>;
  using TableChunk = std::unique_ptr<Transitions[]>;
  struct Node {
    bool terminal = false;
    uint32_t patterns = NoEntry;  // the head of its list of entries, the pattern inserted last
    // The terminal nodes at depth 3 are always left through their fail links: they have none.
    Transitions* children = nullptr;
    NodeIndex fail = NoNode;
  };
  // One pattern in the list of a terminal node. A pattern with a wildcard key element stands in
  // the lists of 256 nodes, so the lists are chained through one array.
  struct Entry {
    const ReferencePattern* pattern;
    uint32_t next;
  };
  static constexpr size_t TablesPerChunk = 64;
  // Chunks an automaton of this thread has given back, for the next one to fill.
  static std::vector<TableChunk>& SpareChunks();

  NodeIndex NewNode(size_t depth);
  void Insert(const ReferencePattern& pattern, NodeIndex node, size_t depth);
  void BuildFailLinks();
  const std::string* MatchWindow(const std::vector<uint8_t>& window, size_t begin,
                                 size_t end) const;
  static bool Verify(const std::vector<uint8_t>& window, size_t start, size_t end,
                     const ReferencePattern& pattern);

  std::vector<ReferencePattern> patterns_;
  std::vector<Node> nodes_;  // the root first
  std::vector<Entry> entries_;
  // The transition tables in chunks: none of them moves, and none is allocated on its own.
  std::vector<TableChunk> tableChunks_;
  size_t tablesMade_ = 0;
  size_t maxLength_ = 0;
  uint32_t groupCount_ = 0;
};

}  // namespace kestrelon::test

#endif
