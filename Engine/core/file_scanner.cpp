#include "file_scanner.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "host_message.h"
#include "regular_file.h"
#include "window_matcher.h"

namespace kestrelon::engine {

const std::string* ScanFileForMatch(const char* path, const PatternTrie& trie) {
  RegularFile file(path);
  if (!file.IsOpen()) return nullptr;
  const size_t tail = trie.MaxPatternLength();
  std::unique_ptr<uint8_t[]> window(new (std::nothrow) uint8_t[tail + ScanBlockSize]);
  if (!window) {
    ShowMessage("Out of memory", "Kestr");
    return nullptr;
  }
  uint8_t* const block = window.get() + tail;
  // The first window has no tail yet: only the bytes just read take part in matching.
  size_t validBegin = tail;
  size_t got = file.ReadFull(block, ScanBlockSize);
  while (got > 0) {
    if (const std::string* name = MatchWindow(window.get(), validBegin, tail + got, trie))
      return name;
    // A short block is the last one: the file ended sooner than its size said.
    if (got < ScanBlockSize || file.AtEnd()) return nullptr;
    std::memmove(window.get(), window.get() + ScanBlockSize, tail);
    validBegin = 0;
    if (!HostLetsScanGoOn()) return nullptr;
    got = file.ReadFull(block, ScanBlockSize);
  }
  return nullptr;
}

}  // namespace kestrelon::engine
