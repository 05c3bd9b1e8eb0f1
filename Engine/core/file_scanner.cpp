#include "file_scanner.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "host_message.h"
#include "regular_file.h"
#include "window_matcher.h"

namespace kestrelon::engine {

namespace {

// The file is read in pieces of this many whole blocks: a read of a megabyte costs the kernel a
// sixth less a byte than one of a block, and the blocks of a piece lie one after the other, so
// that each is matched in place behind the tail of the one before.
constexpr size_t PieceBlocks = 32;

// The bytes of a piece for a file of `size` bytes: no more blocks than it holds, and one at least.
size_t PieceBytes(uint64_t size) {
  const uint64_t blocks =
      std::clamp<uint64_t>((size + ScanBlockSize - 1) / ScanBlockSize, 1, PieceBlocks);
  return static_cast<size_t>(blocks) * ScanBlockSize;
}

}  // namespace

FileScanResult ScanFileForMatch(const char* path, const PatternTrie& trie) {
  RegularFile file(path);
  if (!file.IsOpen()) return {nullptr, file.Error()};
  const size_t tail = trie.MaxPatternLength();
  const size_t pieceBytes = PieceBytes(file.Size());
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[tail + pieceBytes]);
  if (!buffer) {
    ShowMessage("Out of memory", "Kestr");
    return {nullptr, ENOMEM};
  }
  uint8_t* const piece = buffer.get() + tail;
  // The first window has no tail yet: only the bytes just read take part in matching.
  size_t validBegin = tail;
  for (size_t got = file.ReadFull(piece, pieceBytes); got > 0;
       got = file.ReadFull(piece, pieceBytes)) {
    for (size_t at = 0; at < got; at += ScanBlockSize) {
      // The window of a block: the tail before it (the end of the block before), then the block.
      const size_t blockBytes = std::min(ScanBlockSize, got - at);
      if (const std::string* name =
              MatchWindow(piece + at - tail, validBegin, tail + blockBytes, trie))
        return {name, 0};
      // A short block is the last one: the file ended sooner than its size said, or a read
      // failed.
      if (blockBytes < ScanBlockSize || (at + blockBytes == got && file.AtEnd()))
        return {nullptr, file.Error()};
      validBegin = 0;
      if (!HostLetsScanGoOn()) return {};
    }
    // The piece was whole blocks: its last bytes are the tail of the next piece's first block.
    std::memmove(buffer.get(), piece + got - tail, tail);
  }
  return {nullptr, file.Error()};
}

}  // namespace kestrelon::engine
