// The unpack entry's result and clean-up rules.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "Engine/Unpack/upx/unpack_entry.h"
#include "test_support.h"
#include "tests/forge/forge.h"
#include "tests/support/file_size_limit.h"

namespace kestrelon::upx {
namespace {

using testing::Bytes;
using testing::TempDir;

// The outcome of one UnpackFile call: its result code, the text it wrote to standard error, and
// the errno of the output.
struct Call {
  int result;
  std::string report;
  int outputError;  // why the output could not be written; 0 for the input's own failures
};

Call unpack(const std::string& in, const std::string& out) {
  Call c{};
  // -1 is never expected by any test, so seeing 0 or an errno proves that UnpackFile stored a
  // value.
  c.outputError = -1;
  c.report = testing::captureStderr(
      [&] { c.result = UnpackFile(in.c_str(), out.c_str(), &c.outputError); });
  return c;
}

// The same 6000-byte original is used by every COM-based test here.
Bytes sampleCom() { return forge::sampleBytes(6000, 11, true); }

TEST(UnpackEntry, InputsThatAreNoPackedFileGive20AndNoOutput) {
  TempDir dir;
  const std::string out = dir.path("out");
  testing::writeFile(dir.path("empty"), {});
  testing::writeFile(dir.path("plain"), forge::sampleBytes(5000, 1));
  // A FIFO with no writer would make a plain open for reading wait, so it has to be refused as not
  // a regular file.
  ASSERT_EQ(mkfifo(dir.path("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.path("folder"));
  const struct {
    const char* name;
    const char* report;
  } cases[] = {
      {"missing", "FileNotFoundException: "},
      {"folder", "IOException: not a regular file -- skipped"},
      {"fifo", "IOException: not a regular file -- skipped"},
      {"empty", "IOException: empty file -- skipped"},
      {"plain", "NotPackedException: not packed by UPX"},
  };
  // Every case must give 20, blame the input with outputError 0, name its reason in the report,
  // and create no output.
  for (const auto& c : cases) {
    const Call call = unpack(dir.path(c.name), out);
    EXPECT_EQ(call.result, 20) << c.name;
    EXPECT_EQ(call.outputError, 0) << c.name;  // the input's fault, not the output's
    EXPECT_NE(call.report.find(c.report), std::string::npos) << call.report;
    EXPECT_FALSE(testing::exists(out)) << c.name;
  }
}

// The limit is inclusive at 2^30 bytes. 1073741823 passes the size check and still gives 20 for
// another reason, since the sparse file is all zeros, while 1073741824 is refused as too large.
TEST(UnpackEntry, SizeLimitIsOneGibibyte) {
  TempDir dir;
  const std::string big = dir.path("big");
  for (const off_t size : {off_t{1073741823}, off_t{1073741824}}) {
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);  // sparse: no disk is used
    ::close(fd);
    const Call call = unpack(big, dir.path("out"));
    EXPECT_EQ(call.result, 20);
    const bool tooLarge = call.report.find("file is too large -- skipped") != std::string::npos;
    EXPECT_EQ(tooLarge, size == 1073741824) << call.report;
    EXPECT_FALSE(testing::exists(dir.path("out")));
  }
}

// The output already exists, so the call fails with FileAlreadyExistsException and the three bytes
// stay as they were.
TEST(UnpackEntry, AnExistingOutputIsNeverTouched) {
  TempDir dir;
  testing::writeFile(dir.path("in"), forge::packCom(sampleCom()));
  testing::writeFile(dir.path("out"), {1, 2, 3});
  const Call call = unpack(dir.path("in"), dir.path("out"));
  EXPECT_EQ(call.result, 20);
  EXPECT_NE(call.report.find("FileAlreadyExistsException"), std::string::npos);
  EXPECT_EQ(testing::readFile(dir.path("out")), (Bytes{1, 2, 3}));
}

// The flipped byte shows up only when the data is decompressed, so the checksum error comes after
// the output file has been created.
TEST(UnpackEntry, DamagedDataAfterTheOutputExistsLeavesNoOutput) {
  Bytes packed = forge::packCom(sampleCom());
  packed[packed.size() - 40] ^= 0x55;  // inside the compressed data
  testing::expectDamagedFailure(packed, "Exception: checksum error");
}

// The setuid, setgid and sticky bits are dropped: 04755 becomes 0755, 02711 becomes 0711 and 01644
// becomes 0644. The remaining bits are kept, except that 0044 gains owner read and becomes 0444.
TEST(UnpackEntry, OutputsCarryTimesAndSafePermissions) {
  TempDir dir;
  const Bytes original = sampleCom();
  const struct {
    mode_t input;
    mode_t output;
  } cases[] = {{0754, 0754}, {04755, 0755}, {02711, 0711}, {01644, 0644}, {0044, 0444}};
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own input and output names, since an existing output is refused.
    const std::string in = dir.path("in" + std::to_string(n));
    const std::string out = dir.path("out" + std::to_string(n++));
    testing::writeFile(in, forge::packCom(original));
    ASSERT_EQ(chmod(in.c_str(), c.input), 0);
    // The access time is 1000000000 s and the modification time is 1200000000 s plus 500 ns. Only
    // the modification time is checked, and it is checked down to the nanosecond.
    const timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
    ASSERT_EQ(utimensat(AT_FDCWD, in.c_str(), times, 0), 0);
    ASSERT_EQ(unpack(in, out).result, 0);
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.output) << std::oct << c.input;
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 500);
    EXPECT_EQ(testing::readFile(out), original);
  }
}

// A full disk is no fault of the packed file: the result is the 20 of any failure, the reason
// is handed back as the output's, and nothing is left.
TEST(UnpackEntry, AnOutputThatCannotBeWrittenGives20AndItsReason) {
  TempDir dir;
  testing::writeFile(dir.path("in"), forge::packCom(sampleCom()));
  Call call{};
  {
    // The limit of 1000 bytes is below the 6000-byte output, so the write fails with EFBIG. The
    // braces lift the limit again before the checks and the removal of the temporary folder.
    const kestrelon::testing::FileSizeLimit fullDisk(1000);
    call = unpack(dir.path("in"), dir.path("out"));
  }
  EXPECT_EQ(call.result, 20);
  EXPECT_EQ(call.outputError, EFBIG);
  EXPECT_NE(call.report.find("OutputException: write error"), std::string::npos) << call.report;
  EXPECT_FALSE(testing::exists(dir.path("out")));
}

// The path is 600 characters long. It must fail outright, and no file may appear at its first 512
// characters.
TEST(UnpackEntry, OverlongOutputPathsAreRefusedNotCut) {
  TempDir dir;
  testing::writeFile(dir.path("in"), forge::packCom(sampleCom()));
  std::string out = dir.path("");
  out += std::string(600 - out.size(), 'o');
  EXPECT_EQ(unpack(dir.path("in"), out).result, 20);
  EXPECT_FALSE(testing::exists(out.substr(0, 512)));
}

TEST(UnpackEntry, NullPathsGive20) {
  // These calls pass no outputError pointer and capture nothing.
  EXPECT_EQ(UnpackFile(nullptr, "x"), 20);
  EXPECT_EQ(UnpackFile("x", nullptr), 20);
}

}  // namespace
}  // namespace kestrelon::upx
