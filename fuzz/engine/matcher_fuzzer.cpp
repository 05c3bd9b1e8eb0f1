// The matcher, on the scan paths the processor has, against the reference automaton on fuzzed
// patterns and files. Input: a pattern count byte (its top bits ration wildcards among the first
// three elements, bits 4 and 5 choose the scan path while fuzzing), then per pattern a length
// byte and (flag, value) pairs, a flag with its low bit set making a wildcard; then a repeat
// byte and the file content, tiled (up to MaxFileBytes) so that files reach across block
// boundaries.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/core/file_scanner.h"
#include "Engine/core/gram_scan.h"
#include "Engine/core/pattern_loader.h"
#include "fuzz_input_file.h"
#include "tests/engine/reference_automaton.h"

namespace {

using kestrelon::test::ReferencePattern;
using kestrelon::test::ReferenceWildcard;

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return offset_ >= size_; }
  uint8_t Next() { return Empty() ? 0 : data_[offset_++]; }
  std::string Rest() const {
    return Empty() ? std::string()
                   : std::string(reinterpret_cast<const char*>(data_ + offset_), size_ - offset_);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

// Files stop after two blocks and a short third: one window of each kind (the first, a full one
// behind a carried tail, a short last one) is all the block carry-over has, and a larger file
// only costs time.
constexpr size_t MaxFileBytes = 2 * kestrelon::engine::ScanBlockSize + 1000;

// A wildcard among a pattern's first three elements makes the reference automaton branch over
// all 256 byte values, some five hundred nodes of 256 links each: such a pattern costs an input
// more than the rest of it. So the count byte rations them: with its top bit clear there are
// none (half the inputs, at the cheap pace), with only the top bit set one pattern may have one,
// with the next bit set as well two patterns may, so that two branched patterns still meet.
unsigned KeyWildcardsAllowed(uint8_t countByte) {
  if ((countByte & 0x80) == 0) return 0;
  return (countByte & 0x40) != 0 ? 2 : 1;
}

using kestrelon::engine::GramScanPath;

// The paths an input is scanned on. A corpus run (the regression test of an ordinary build)
// scans every input on every path the processor has. While fuzzing, the scans of three paths
// took half of each input's time, so an input is scanned on one path, which bits 4 and 5 of its
// count byte choose among those the processor has: the fuzzer reaches every path, and tells
// them apart by their coverage, at a third of the cost.
std::vector<GramScanPath> ScanPathsFor(uint8_t countByte) {
  std::vector<GramScanPath> paths;
  for (GramScanPath path : kestrelon::engine::AllGramScanPaths)
    if (kestrelon::engine::CpuSupports(path)) paths.push_back(path);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  if (!paths.empty()) paths = {paths[(countByte >> 4 & 3u) % paths.size()]};
#else
  static_cast<void>(countByte);
#endif
  return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  std::vector<ReferencePattern> patterns;
  const uint8_t countByte = in.Next();
  const unsigned count = 1 + countByte % 16;
  unsigned keyWildcardsLeft = KeyWildcardsAllowed(countByte);
  for (unsigned i = 0; i < count && !in.Empty(); ++i) {
    ReferencePattern pattern;
    pattern.name = "F" + std::to_string(i);
    const unsigned length = 3 + in.Next() % 48;
    bool keyHasWildcard = false;  // at most one in a key keeps a literal key element
    for (unsigned j = 0; j < length; ++j) {
      const uint8_t flag = in.Next();
      const uint8_t value = in.Next();
      bool wildcard = (flag & 1) != 0;
      if (wildcard && j < 3) wildcard = !keyHasWildcard && keyWildcardsLeft > 0;
      if (wildcard && j < 3) keyHasWildcard = true;
      pattern.elements.push_back(wildcard ? ReferenceWildcard : value);
    }
    if (keyHasWildcard) --keyWildcardsLeft;
    patterns.push_back(std::move(pattern));
  }
  const unsigned repeat = 1 + in.Next() % 48;
  const std::string content = in.Rest();
  std::string file;
  for (unsigned r = 0; r < repeat && file.size() < MaxFileBytes; ++r) file += content;
  file.resize(std::min(file.size(), MaxFileBytes));

  kestrelon::engine::PatternTrie trie;
  for (const ReferencePattern& p : patterns) {
    const std::string text = kestrelon::test::PatternHexText(p.elements);
    if (kestrelon::engine::AddPattern(trie, p.name, text, 0, 0, 0) != 0) __builtin_trap();
  }
  trie.BuildFailLinks();
  const kestrelon::test::ReferenceAutomaton reference(patterns);

  kestrelon::fuzz::FuzzInputFile scanned(file.data(), file.size());
  const std::string* expected = reference.Scan(file);
  for (GramScanPath path : ScanPathsFor(countByte)) {
    if (!trie.SetScanPath(path)) __builtin_trap();  // the processor has it
    const std::string* actual = kestrelon::engine::ScanFileForMatch(scanned.Path(), trie).found;
    if ((expected == nullptr) != (actual == nullptr) || (expected && *expected != *actual))
      __builtin_trap();
  }
  return 0;
}
