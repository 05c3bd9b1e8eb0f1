// The block-wise scan of one file: blocks of ScanBlockSize bytes, each matched as one window
// behind the tail carried over from the one before, so that a pattern straddling two blocks is
// found in the window that follows the boundary. The blocks are read several at a time; what is
// found is what the blocks one at a time find.
#ifndef KESTRELON_ENGINE_FILE_SCANNER_H
#define KESTRELON_ENGINE_FILE_SCANNER_H

#include <cstddef>
#include <string>

#include "pattern_trie.h"

namespace kestrelon::engine {

inline constexpr size_t ScanBlockSize = 32000;

// What one scan of a file came to.
struct FileScanResult {
  // The name of the first pattern found, or nullptr.
  const std::string* found = nullptr;
  // Why the file's bytes were not all read, when nothing was found: the errno of an open or a
  // read that failed (EINVAL: not a regular file; ENOMEM: no window could be allocated). 0 when
  // every byte was read, or when the host asked for the scan to end between two blocks: the
  // host, which asked, knows that the file is unfinished.
  int notRead = 0;
};

// Scans the file up to the size it had when it was opened.
FileScanResult ScanFileForMatch(const char* path, const PatternTrie& trie);

}  // namespace kestrelon::engine

#endif
