#include "file_scanner.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "host_message.h"
#include "regular_file.h"
#include "window_matcher.h"

namespace kestrelon::engine {

FileScanResult ScanFileForMatch(const char* path, const PatternTrie& trie) {
  RegularFile file(path);
  if (!file.IsOpen()) return {nullptr, file.Error()};
  const size_t tail = trie.MaxPatternLength();
  std::unique_ptr<uint8_t[]> window(new (std::nothrow) uint8_t[tail + ScanBlockSize]);
  if (!window) {
    ShowMessage("Out of memory", "Kestr");
    return {nullptr, ENOMEM};
  }
  uint8_t* const block = window.get() + tail;
  // The first window has no tail yet: only the bytes just read take part in matching.
  size_t validBegin = tail;
  size_t got = file.ReadFull(block, ScanBlockSize);
  while (got > 0) {
    if (const std::string* name = MatchWindow(window.get(), validBegin, tail + got, trie))
      return {name, 0};
    // A short block is the last one: the file ended sooner than its size said, or a read failed.
    if (got < ScanBlockSize || file.AtEnd()) break;
    std::memmove(window.get(), window.get() + ScanBlockSize, tail);
    validBegin = 0;
    if (!HostLetsScanGoOn()) return {};
    got = file.ReadFull(block, ScanBlockSize);
  }
  return {nullptr, file.Error()};
}

}  // namespace kestrelon::engine
