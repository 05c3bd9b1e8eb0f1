// The run-and-dump unpacker against a scripted debug target.
#include "Engine/Unpack/upx/run_dump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "Engine/Unpack/upx/byte_order.h"
#include "Engine/Unpack/upx/unpack_entry.h"
#include "test_support.h"
#include "tests/support/file_size_limit.h"

namespace kestrelon::upx {
namespace {

using testing::Bytes;
using testing::TempDir;

constexpr uint32_t ImageBaseAddress = 0x400000;
constexpr uint32_t ImageSize = 0x3000;
// This is the jump displacement written after the stub end. The dumped entry point is expected to
// be the jump's address plus 5 plus this value.
constexpr uint32_t Displacement = 0x1234;

// A minimal 32-bit PE image: two sections, the entry point at 0x2010 in the second, whose raw
// data lie at file position 0x200; the stub's end 61 E9 sits at `stubAt`.
Bytes minimalPe(size_t stubAt) {
  // The file is 0x400 bytes. The section table begins 248 bytes after the PE signature, and each
  // 40-byte entry holds virtual size at +8, virtual address at +12, raw size at +16 and raw
  // position at +20. The first section has no raw data.
  Bytes f(0x400, 0);
  f[0] = 'M';
  f[1] = 'Z';
  set_le32(&f[0x3C], 0x40);
  std::memcpy(&f[0x40], "PE\0\0", 4);
  set_le16(&f[0x44], 0x14C);
  set_le16(&f[0x46], 2);
  set_le32(&f[0x68], 0x2010);
  set_le32(&f[0x74], ImageBaseAddress);
  set_le32(&f[0x90], ImageSize);
  const size_t table = 0x40 + 248;
  set_le32(&f[table + 8], 0x1000);   // virtual size
  set_le32(&f[table + 12], 0x1000);  // virtual address
  set_le32(&f[table + 40 + 8], 0x1800);
  set_le32(&f[table + 40 + 12], 0x2000);
  set_le32(&f[table + 40 + 16], 0x200);  // raw size
  set_le32(&f[table + 40 + 20], 0x200);  // raw position
  // Stub bytes are written only where they fit. Position 0x1000 gets none. Position 0x3FB gets 61
  // E9 but no displacement, since 0x3FB + 6 = 0x401 passes the end. Position 0x3FA fits exactly.
  if (stubAt + 1 < f.size()) {
    f[stubAt] = 0x61;
    f[stubAt + 1] = 0xE9;
  }
  if (stubAt + 6 <= f.size()) set_le32(&f[stubAt + 2], Displacement);
  return f;
}

// Replays a fixed event list and records every continue, write and terminate. Reads are served
// from a 0x3000-byte image of 0xAB whose first 0x200 bytes come from `headers`, so `headers` must
// hold at least 0x200 bytes.
class ScriptedTarget : public DebugTarget {
 public:
  explicit ScriptedTarget(std::vector<DebugEvent> script, const Bytes& headers)
      : script_(std::move(script)) {
    memory_.assign(ImageSize, 0xAB);
    std::copy(headers.begin(), headers.begin() + 0x200, memory_.begin());
  }
  bool start(const char*) override { return started = canStart; }
  bool waitForEvent(DebugEvent& event, unsigned) override {
    // Running out of script makes the wait fail, which the "wait fails" case relies on.
    if (next_ >= script_.size()) return false;
    event = script_[next_++];
    return true;
  }
  void continueEvent(bool handled) override { continues.push_back(handled); }
  void writeMemory(uint64_t address, const void* bytes, size_t length) override {
    writes.emplace_back(address, Bytes(static_cast<const uint8_t*>(bytes),
                                       static_cast<const uint8_t*>(bytes) + length));
  }
  size_t readMemory(uint64_t address, void* bytes, size_t length) override {
    // Reads are expected only of the whole image, starting at its base address.
    EXPECT_EQ(address, ImageBaseAddress);
    const size_t n = std::min(length, memory_.size());
    std::memcpy(bytes, memory_.data(), n);
    return n;
  }
  uint32_t exitCode() override { return 259; }
  void terminate(uint32_t code) override { terminatedWith = static_cast<int>(code); }
  void close() override { closed = true; }

  bool canStart = true;
  bool started = false;
  bool closed = false;
  // Stays -1 until terminate is called, so tests compare it against 0 to see whether termination
  // happened.
  int terminatedWith = -1;
  std::vector<bool> continues;
  std::vector<std::pair<uint64_t, Bytes>> writes;

 private:
  std::vector<DebugEvent> script_;
  size_t next_ = 0;
  Bytes memory_;
};

const DebugEvent BreakpointEvent{DebugEvent::ExceptionEvent, EXCEPTION_BREAKPOINT};
const DebugEvent AccessViolation{DebugEvent::ExceptionEvent, 0xC0000005};
const DebugEvent LoadDllEvent{DebugEvent::OtherEvent, 0};
const DebugEvent ExitEvent{DebugEvent::ProcessExitEvent, 0};

// The stub end at file offset 0x280 lies in the second section, whose raw data start at 0x200 and
// map to RVA 0x2000. The jump at 0x281 maps to RVA 0x2081, where a single 0xCC byte is written.
// The repaired entry point is 0x2081 + 5 + 0x1234 = 0x32BA.
TEST(RunDump, DumpsTheImageWithARepairedHeader) {
  TempDir dir;
  const Bytes pe = minimalPe(0x280);
  testing::writeFile(dir.path("in.exe"), pe);
  testing::writeFile(dir.path("out"), {1, 2, 3});  // an existing output is replaced
  ScriptedTarget target({LoadDllEvent, BreakpointEvent, AccessViolation, BreakpointEvent}, pe);
  ASSERT_EQ(dumpUnpackedImageWith(target, dir.path("in.exe").c_str(), dir.path("out").c_str()), 0);
  const uint32_t jumpRva = 0x281 - 0x200 + 0x2000;
  ASSERT_EQ(target.writes.size(), 1u);
  EXPECT_EQ(target.writes[0].first, ImageBaseAddress + jumpRva);
  EXPECT_EQ(target.writes[0].second, Bytes{0xCC});
  // Four scripted events give three continues, in this order. After them the process is terminated
  // with the target's exit code and the target is closed.
  EXPECT_EQ(target.continues, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(target.terminatedWith, 259);
  EXPECT_TRUE(target.closed);

  const Bytes image = testing::readFile(dir.path("out"));
  ASSERT_EQ(image.size(), ImageSize);
  EXPECT_EQ(get_le32(&image[0x68]), jumpRva + 5 + Displacement);
  // The section entries are at 0x40 + 248 = 0x138 and 40 bytes later at 0x160. Each raw position
  // and raw size must now equal its virtual address and size, so the dumped file's layout matches
  // memory.
  for (size_t s : {size_t{0x138}, size_t{0x160}}) {
    EXPECT_EQ(get_le32(&image[s + 20]), get_le32(&image[s + 12]));
    EXPECT_EQ(get_le32(&image[s + 16]), get_le32(&image[s + 8]));
  }
  // Offset 0x300 lies past the copied headers, so it still holds the 0xAB fill. The output is the
  // memory image, not the input file.
  EXPECT_EQ(image[0x300], 0xAB);
}

// Of these cases, only the failed wait ends with terminate. In none of them does an output file
// appear.
TEST(RunDump, ProcessOutcomes) {
  const struct {
    const char* what;
    std::vector<DebugEvent> script;
    bool canStart;
    int result;
    bool terminated;
  } cases[] = {
      {"ends before its stub finished", {BreakpointEvent, LoadDllEvent, ExitEvent}, true, 4, false},
      {"wait fails", {BreakpointEvent}, true, 9, true},
      {"cannot be started", {}, false, 2, false},
  };
  TempDir dir;
  const Bytes pe = minimalPe(0x280);
  testing::writeFile(dir.path("in.exe"), pe);
  for (const auto& c : cases) {
    ScriptedTarget target(c.script, pe);
    target.canStart = c.canStart;
    EXPECT_EQ(dumpUnpackedImageWith(target, dir.path("in.exe").c_str(), dir.path("out").c_str()),
              c.result)
        << c.what;
    EXPECT_EQ(target.terminatedWith >= 0, c.terminated) << c.what;
    EXPECT_FALSE(testing::exists(dir.path("out"))) << c.what;
  }
}

// The output path lies under a folder that does not exist. The result is 3, and the running
// process is still terminated.
TEST(RunDump, AnOutputThatCannotBeCreatedEndsTheProcess) {
  TempDir dir;
  const Bytes pe = minimalPe(0x280);
  testing::writeFile(dir.path("in.exe"), pe);
  ScriptedTarget target({BreakpointEvent, BreakpointEvent}, pe);
  EXPECT_EQ(
      dumpUnpackedImageWith(target, dir.path("in.exe").c_str(), dir.path("no/such/out").c_str()),
      3);
  EXPECT_EQ(target.terminatedWith, 259);
}

// The size limit applies only inside this block, to the one call. Writing half the image fails,
// the partial output is gone afterwards, and the process is terminated as when the output cannot
// be created.
TEST(RunDump, AnImageTheDiskCannotHoldIsNoImage) {
  TempDir dir;
  const Bytes pe = minimalPe(0x280);
  testing::writeFile(dir.path("in.exe"), pe);
  ScriptedTarget target({BreakpointEvent, BreakpointEvent}, pe);
  int result = -1;
  {
    const kestrelon::testing::FileSizeLimit fullDisk(ImageSize / 2);
    result = dumpUnpackedImageWith(target, dir.path("in.exe").c_str(), dir.path("out").c_str());
  }
  EXPECT_EQ(result, 3);
  EXPECT_EQ(target.terminatedWith, 259);
  EXPECT_FALSE(testing::exists(dir.path("out")));
}

// Refusals come before start: 6 for a missing path, 7 for a folder or empty file, and 5 for
// unusable stubs or headers. The stub end at 0x208 maps to RVA 0x2008, before the entry 0x2010. At
// 0x3FA the stub and its displacement end exactly at 0x400, the end of the section's raw data.
TEST(RunDump, InputsRefusedBeforeAnythingStarts) {
  TempDir dir;
  std::filesystem::create_directory(dir.path("folder"));
  testing::writeFile(dir.path("empty"), {});
  Bytes farHeaders = minimalPe(0x280);
  set_le32(&farHeaders[0x3C], 0xFFFFFFF0);
  const struct {
    const char* what;
    Bytes file;
    bool write;
    int result;
  } cases[] = {
      {"missing", {}, false, 6},
      {"folder", {}, false, 7},
      {"empty", {}, false, 7},
      {"no stub end", minimalPe(0x1000), true, 5},
      {"stub end before the entry point", minimalPe(0x208), true, 5},
      {"stub end whose displacement leaves the section", minimalPe(0x3FB), true, 5},
      {"stub end as the section's last six bytes", minimalPe(0x3FA), true, 0},
      {"headers outside the file", farHeaders, true, 5},
  };
  for (const auto& c : cases) {
    // Cases that write nothing use their own name as the path. "missing" does not exist, while
    // "folder" and "empty" are the directory and the zero-length file made above.
    const std::string in = dir.path(c.write ? "in.exe" : c.what);
    if (c.write) testing::writeFile(in, c.file);
    // The target always gets valid headers, so only the input file decides the result. started
    // confirms that each refusal came before the program was started.
    ScriptedTarget target({BreakpointEvent, BreakpointEvent}, minimalPe(0x280));
    EXPECT_EQ(dumpUnpackedImageWith(target, in.c_str(), dir.path("out").c_str()), c.result)
        << c.what;
    EXPECT_EQ(target.started, c.result == 0) << c.what;
    // Removing the output lets each case start without a file from the previous one.
    std::filesystem::remove(dir.path("out"));
  }
}

// The platform's own target is expected to fail to start the program here, both when passed in and
// through the default entry. Both calls return 2 and leave no output.
TEST(RunDump, ThisPlatformCannotStartTheProgram) {
  TempDir dir;
  testing::writeFile(dir.path("in.exe"), minimalPe(0x280));
  const auto target = makePlatformDebugTarget();
  EXPECT_EQ(dumpUnpackedImageWith(*target, dir.path("in.exe").c_str(), dir.path("out").c_str()), 2);
  EXPECT_EQ(DumpUnpackedImage(dir.path("in.exe").c_str(), dir.path("out").c_str()), 2);
  EXPECT_FALSE(testing::exists(dir.path("out")));
}

}  // namespace
}  // namespace kestrelon::upx
