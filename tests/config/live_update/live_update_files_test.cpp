// The found-virus statistic file as the live update reads it, and the staged files it writes
// for Update.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/live_update/staged_file.h"
#include "config/live_update/virus_statistic_file.h"
#include "tests/support/file_size_limit.h"

namespace kestrelon::live_update {
namespace {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

// Each row pairs a statistic text with the names ParseVirusStatistic must return, or nullopt when
// the file is refused. The first line is a count that may have blanks around it. Names are trimmed
// but keep inner commas and blanks, and lines past the count are ignored. A count below 0, above
// 10, short of its names, not a number, beyond 16 bits or missing is refused.
TEST(VirusStatisticFile, NamesToSendOrTheFileStays) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<Names> names;
  };
  const Case cases[] = {
      {"as the scan writes it", " 2 \r\nW32.Alpha\r\nEICAR-Test-File\r\n",
       Names{"W32.Alpha", "EICAR-Test-File"}},
      {"LF only, no end after the last", "1\nW32.Alpha", Names{"W32.Alpha"}},
      {"a name holding a comma and blanks", " 1 \r\n  Trojan, Generic X  \r\n",
       Names{"Trojan, Generic X"}},
      {"more lines than the count", " 1 \r\nA\r\nB\r\n", Names{"A"}},
      {"count 0", " 0 \r\n", Names{}},
      {"count 10", " 10 \r\n0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n",
       Names{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {"count 11", " 11 \r\n0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n",
       std::nullopt},
      {"negative count", " -1 \r\nA\r\n", std::nullopt},
      {"fewer names than the count", " 3 \r\nA\r\nB\r\n", std::nullopt},
      {"count not a number", "two\r\nA\r\nB\r\n", std::nullopt},
      {"count over 16 bits", "99999999\r\n", std::nullopt},
      {"empty file", "", std::nullopt},
  };
  // All rows share one expectation, so streaming c.what is what names the failing row.
  for (const Case& c : cases) {
    EXPECT_EQ(ParseVirusStatistic(c.text), c.names) << c.what;
  }
}

// Each test gets an empty folder of its own, named after the test, under KESTRELON_TEST_TMP.
class StagedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(KESTRELON_TEST_TMP) / "live_update_files" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Removing first clears whatever an earlier run of the same test left behind.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  static std::string Read(const fs::path& path) {
    // Opened in binary so that no newline translation alters the bytes being compared.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  fs::path folder_;
};

TEST_F(StagedFileTest, CommittedFilesStayAndEverythingElseIsRemoved) {
  const std::string kept = folder_ / "kestrelon.dat";
  {
    auto file = StagedFile::Create(kept);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->Write("new "));
    EXPECT_TRUE(file->Write("patterns"));
    // Size counts the bytes of every Write so far: "new " is 4 and "patterns" is 8, giving 12.
    EXPECT_EQ(file->Size(), 12);
    EXPECT_TRUE(file->Commit());
  }
  EXPECT_EQ(Read(kept), "new patterns");

  const std::string dropped = folder_ / "kestrelon.dll";
  {
    auto file = StagedFile::Create(dropped);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->Write("half a library"));
  }  // never committed
  // Leaving the scope without Commit must take the partly written file away, so the target path
  // does not exist.
  EXPECT_FALSE(fs::exists(dropped));

  auto discarded = StagedFile::Create(dropped);
  ASSERT_NE(discarded, nullptr);
  EXPECT_TRUE(discarded->Write("x"));
  // Discard removes the staged file at once, without waiting for the object to be destroyed.
  discarded->Discard();
  EXPECT_FALSE(fs::exists(dropped));
}

TEST_F(StagedFileTest, ALinkOrAStaleFileInThePlaceIsReplacedNeverFollowed) {
  const fs::path outside = folder_ / "outside.txt";
  std::ofstream(outside) << "keep me";
  const fs::path staged = folder_ / "Kestrelon.exe";
  // The target name is a symlink to a file outside. WriteStagedFile must replace the link itself
  // rather than write through it, so outside.txt still reads "keep me".
  fs::create_symlink(outside, staged);
  ASSERT_TRUE(WriteStagedFile(staged, "new program"));
  EXPECT_EQ(Read(outside), "keep me");
  EXPECT_FALSE(fs::is_symlink(staged));
  EXPECT_EQ(Read(staged), "new program");
  // A second road in the same run stages over what the first left.
  ASSERT_TRUE(WriteStagedFile(staged, "newer program"));
  EXPECT_EQ(Read(staged), "newer program");
}

TEST_F(StagedFileTest, AFailedWriteIsReportedAndLeavesNothing) {
  // A full disk, played by a file-size limit of 4 bytes.
  const std::string path = folder_ / "kestrelon.dat";
  auto file = StagedFile::Create(path);
  ASSERT_NE(file, nullptr);
  bool written = true;
  {
    // While this guard is in scope, files are capped at 4 bytes, so the 22-byte write cannot
    // succeed.
    const testing::FileSizeLimit fullDisk(4);
    written = file->Write("bytes that cannot land");
  }
  EXPECT_FALSE(written);
  EXPECT_FALSE(file->Write("more"));  // a file that lost a write takes no more
  // A file that lost a write also refuses to commit, and nothing is left at the path.
  EXPECT_FALSE(file->Commit());
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(StagedFileTest, TheStagingFolderMustBeARealFolder) {
  const fs::path staging = folder_ / "KESTRELON.$$$";
  // EnsureStagingFolder succeeds both when it creates the directory and when the directory already
  // exists.
  EXPECT_TRUE(EnsureStagingFolder(staging));
  EXPECT_TRUE(fs::is_directory(staging));
  EXPECT_TRUE(EnsureStagingFolder(staging));  // already there
  fs::remove(staging);
  fs::create_directory(folder_ / "elsewhere");
  // A symlink to a real directory is refused, even though fs::is_directory would follow it and say
  // yes.
  fs::create_directory_symlink(folder_ / "elsewhere", staging);
  EXPECT_FALSE(EnsureStagingFolder(staging));
  fs::remove(staging);
  std::ofstream(staging) << "a file";
  // A plain file in the folder's place is refused as well.
  EXPECT_FALSE(EnsureStagingFolder(staging));
}

}  // namespace
}  // namespace kestrelon::live_update
