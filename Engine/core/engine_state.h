// The engine's state: built by the pattern load, read-only afterwards.
#ifndef KESTRELON_ENGINE_ENGINE_STATE_H
#define KESTRELON_ENGINE_ENGINE_STATE_H

#include <cstdint>
#include <memory>

#include "pattern_trie.h"
#include "virus_name_table.h"

namespace kestrelon::engine {

struct EngineState {
  std::unique_ptr<VirusNameTable> names;
  uint32_t patternVersion = 0;        // from the header; 0 until a header was read
  uint32_t recordCount = 0;           // from the header; 0 until a header was read
  std::unique_ptr<PatternTrie> trie;  // null when the load failed
};

}  // namespace kestrelon::engine

#endif
