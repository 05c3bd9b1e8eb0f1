// The block-wise scan of one file: blocks of ScanBlockSize bytes through one window, each block
// behind the tail carried over from the one before, so that a pattern straddling two blocks is
// found in the window that follows the boundary.
#ifndef KESTRELON_ENGINE_FILE_SCANNER_H
#define KESTRELON_ENGINE_FILE_SCANNER_H

#include <cstddef>
#include <string>

#include "pattern_trie.h"

namespace kestrelon::engine {

inline constexpr size_t ScanBlockSize = 32000;

// The name of the first pattern found in the file, or nullptr (also for a path that cannot be
// opened, is not a regular file, or a window that cannot be allocated, and when the host asks
// for the scan to end between two blocks). The file is read up to the size it had when it was
// opened.
const std::string* ScanFileForMatch(const char* path, const PatternTrie& trie);

}  // namespace kestrelon::engine

#endif
