// Matching of one scan window against the trie: the first record found, by lowest start position
// and, among records with one start, the one inserted last.
#ifndef KESTRELON_ENGINE_WINDOW_MATCHER_H
#define KESTRELON_ENGINE_WINDOW_MATCHER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "pattern_trie.h"

namespace kestrelon::engine {

// Whether the record's elements from the fourth on match the window at `start`. A record whose
// last element would lie at or beyond `validEnd` does not match in this window.
bool VerifyCandidate(const uint8_t* window, size_t start, size_t validEnd, const PatternTrie& trie,
                     const CompiledPattern& pattern);

// The name of the record found in window[validBegin, validEnd), or nullptr.
const std::string* MatchWindow(const uint8_t* window, size_t validBegin, size_t validEnd,
                               const PatternTrie& trie);

}  // namespace kestrelon::engine

#endif
