// The loader of the pattern file (layout in pattern_file_format.h). Every failure ends the whole
// load with its messages; there is never a partial pattern set.
#ifndef KESTRELON_ENGINE_PATTERN_LOADER_H
#define KESTRELON_ENGINE_PATTERN_LOADER_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine_state.h"
#include "pattern_trie.h"
#include "platform/program_files.h"

namespace kestrelon::engine {

// Loads the pattern file (by default KESTRELON.DAT in the current folder) into the state and
// completes the trie: 1 on success; 0 after "ERROR INITIALIZING DATAFILE!". The state's name
// table must exist.
int LoadPatterns(EngineState& state, const char* path = files::PatternFile);

// Reads the file into a new trie; nullptr on failure (after its own messages).
std::unique_ptr<PatternTrie> InitPattern(EngineState& state, const char* path);

// One record: 0 added; -1 record, element array or name copy not made or the text is not valid;
// -2 the trie refused it.
int AddPattern(PatternTrie& root, std::string_view name, std::string_view hexText, uint16_t group,
               uint16_t totalParts, uint16_t partOrdinal);

// One element per hexadecimal pair ("??" or "?x" a wildcard); nullopt for a malformed text.
std::optional<std::vector<uint16_t>> HexToPattern(std::string_view hexText);

// 0 to 15, or -1.
int HexDigitValue(char c);

}  // namespace kestrelon::engine

#endif
