// How the block scan reads a file: never past the size the file had when it was opened, with the
// host asked between every two blocks whether to go on, and blocks read many at a time found as
// one at a time.
#include "Engine/core/file_scanner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>

#include "Engine/core/engine_api.h"
#include "Engine/core/file_kind_probe.h"
#include "Engine/core/pattern_loader.h"
#include "Engine/core/pattern_trie.h"
#include "Engine/core/regular_file.h"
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
    EXPECT_EQ(ScanFileForMatch(path.c_str(), trie).found != nullptr, c.found);
    EXPECT_EQ(yield.Calls(), c.yields);
  }
}

// A record that straddles two blocks is found wherever the blocks lie in the reads of the file:
// within one read, across two, and at the end of the last; one element changed, it is not.
TEST(FileScannerTest, RecordsAcrossBlocksAreFoundWhereverTheReadsDivideTheFile) {
  std::string record;
  for (int i = 0; i < 600; ++i) record += static_cast<char>('A' + i % 23);
  PatternTrie trie;
  ASSERT_EQ(AddPattern(trie, "Found", HexOf(record), 0, 0, 0), 0);
  trie.BuildFailLinks();
  test::ScratchFolder folder;
  const std::string path = folder.File("blocks");
  constexpr size_t Size = 70 * ScanBlockSize + 5000;
  for (const size_t boundary : {size_t{5}, size_t{31}, size_t{32}, size_t{33}, size_t{64}}) {
    for (const bool changed : {false, true}) {
      SCOPED_TRACE("block boundary " + std::to_string(boundary) + (changed ? ", changed" : ""));
      std::string file(Size, '.');
      std::string planted = record;
      if (changed) planted[400] = '!';
      file.replace(boundary * ScanBlockSize - 300, planted.size(), planted);
      test::WriteBytes(path, file);
      EXPECT_EQ(ScanFileForMatch(path.c_str(), trie).found != nullptr, !changed);
    }
  }
  std::string file(Size, '.');
  file.replace(Size - record.size(), record.size(), record);
  test::WriteBytes(path, file);
  EXPECT_NE(ScanFileForMatch(path.c_str(), trie).found, nullptr);
  file.resize(Size - 1);
  test::WriteBytes(path, file);
  EXPECT_EQ(ScanFileForMatch(path.c_str(), trie).found, nullptr);
}

// A disk that gives EIO from `failFrom` on, in the reader's place while it lives.
class FailingReads {
 public:
  explicit FailingReads(uint64_t failFrom) {
    FailFrom() = failFrom;
    RegularFile::OverrideReader(&Read);
  }
  ~FailingReads() { RegularFile::OverrideReader(nullptr); }
  FailingReads(const FailingReads&) = delete;
  FailingReads& operator=(const FailingReads&) = delete;

 private:
  static uint64_t& FailFrom() {
    static uint64_t failFrom = 0;
    return failFrom;
  }
  static posix::Transfer Read(int fd, void* buffer, size_t size, uint64_t offset) {
    if (offset + size <= FailFrom()) return posix::ReadFullAt(fd, buffer, size, offset);
    posix::Transfer got = posix::ReadFullAt(fd, buffer, FailFrom() - offset, offset);
    got.error = EIO;
    return got;
  }
};

// A read that fails part-way is no end of the file: neither the scan nor the probe takes what
// was read for the whole of it, and the host is told that the file was not read, instead of a
// clean answer that nobody can tell from a file that was.
TEST(FileScannerTest, AReadThatFailsPartWayIsToldNotTakenForTheEnd) {
  test::ScratchFolder folder;
  const std::string path = folder.File("failing");
  // The signature lies behind the failing reads, in the third block.
  test::WriteBytes(path, std::string(2 * ScanBlockSize + 100, 'x') + Signature);
  EngineState state;
  state.names = VirusNameTable::Allocate();
  state.trie = std::make_unique<PatternTrie>();
  ASSERT_EQ(AddPattern(*state.trie, "Found", HexOf(Signature), 0, 0, 0), 0);
  state.trie->BuildFailLinks();
  auto& told = test::FileNotReadErrors();
  told.clear();
  {
    const FailingReads disk(ScanBlockSize + 10);
    const FileScanResult scan = ScanFileForMatch(path.c_str(), *state.trie);
    EXPECT_EQ(scan.found, nullptr);
    EXPECT_EQ(scan.notRead, EIO);
    EXPECT_EQ(ScanFile(state, path.c_str()), 0);
    EXPECT_EQ(told, std::vector<int32_t>{EIO});
    int notRead = 0;
    EXPECT_EQ(ProbeFileKind(path.c_str(), notRead), 0);
    EXPECT_EQ(notRead, 0) << "the probe's few bytes lie before the failure";
  }
  {
    const FailingReads disk(2);
    int notRead = 0;
    EXPECT_EQ(ProbeFileKind(path.c_str(), notRead), 0);
    EXPECT_EQ(notRead, EIO);
  }
  // A file that cannot be opened is told too; one read to its end is not.
  told.clear();
  EXPECT_EQ(ScanFile(state, folder.File("absent").c_str()), 0);
  EXPECT_NE(ScanFile(state, path.c_str()), 0);
  EXPECT_EQ(told, std::vector<int32_t>{ENOENT});
}

}  // namespace
}  // namespace kestrelon::engine
