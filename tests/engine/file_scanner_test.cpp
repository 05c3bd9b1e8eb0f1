// How the block scan reads a file: never past the size the file had when it was opened, and
// with the host asked between every two blocks whether to go on.
#include "Engine/core/file_scanner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "Engine/core/pattern_loader.h"
#include "Engine/core/pattern_trie.h"
#include "engine_test_support.h"

namespace kestrelon::engine {
namespace {

constexpr char Signature[] = "KESTRELONSCAN";
constexpr uint64_t Blocks = 100;

std::string HexOf(std::string_view text) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : text) hex += {Digits[c >> 4], Digits[c & 15]};
  return hex;
}

// A file of `Blocks` blocks, a hole but for the signature at its very end.
std::string SignatureAtTheEndOfAHole(const test::ScratchFolder& folder) {
  const std::string path = folder.File("hole");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const auto size = static_cast<off_t>(Blocks * ScanBlockSize);
  const auto length = static_cast<ssize_t>(sizeof Signature - 1);
  EXPECT_EQ(pwrite(fd, Signature, sizeof Signature - 1, size - length), length);
  close(fd);
  return path;
}

struct ReadCase {
  const char* label;
  std::function<std::string(const test::ScratchFolder&)> file;    // makes it, gives its path
  std::function<bool(int call, const std::string& path)> stopAt;  // at each yield
  bool found;
  int yields;
};

TEST(FileScannerTest, ReadsUpToTheSizeAtOpenAndAsksTheHostBetweenBlocks) {
  const auto neverStop = [](int, const std::string&) { return false; };
  const std::vector<ReadCase> cases = {
      // 256 GiB and counting without the limit; the yield ends it early should the limit fail.
      {"a /proc file that says it is empty and never ends",
       [](const test::ScratchFolder&) { return std::string("/proc/self/pagemap"); },
       [](int call, const std::string&) { return call == 1000; }, false, 0},
      {"a /proc file that says it is empty and holds the signature",
       [](const test::ScratchFolder&) { return std::string("/proc/thread-self/comm"); }, neverStop,
       false, 0},
      {"a file that grows while it is scanned is scanned up to its size at open",
       [](const test::ScratchFolder& folder) {
         const std::string path = folder.File("growing");
         test::WriteBytes(path, std::string(2 * ScanBlockSize, 'x'));
         return path;
       },
       [](int, const std::string& path) {
         const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
         EXPECT_EQ(write(fd, Signature, sizeof Signature - 1), sizeof Signature - 1);
         close(fd);
         return false;
       },
       false, 1},
      {"the host lets every block through", SignatureAtTheEndOfAHole, neverStop, true, Blocks - 1},
      {"the host asks for the end half-way", SignatureAtTheEndOfAHole,
       [](int call, const std::string&) { return call == 2; }, false, 2},
  };
  PatternTrie trie;
  ASSERT_EQ(AddPattern(trie, "Found", HexOf(Signature), 0, 0, 0), 0);
  trie.BuildFailLinks();
  const test::ThreadName name(Signature);
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.label);
    test::ScratchFolder folder;
    const std::string path = c.file(folder);
    test::ScanYield yield([&](int call) { return c.stopAt(call, path); });
    EXPECT_EQ(ScanFileForMatch(path.c_str(), trie) != nullptr, c.found);
    EXPECT_EQ(yield.Calls(), c.yields);
  }
}

}  // namespace
}  // namespace kestrelon::engine
