// Quarantine: complete copies before deletion, no overwriting, private files, failures
// written into the report.
#include "quarantine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "reports.h"
#include "scan_test_support.h"

namespace kestrelon {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::WriteFile;

class Quarantine : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = testing::UseScratchProgramFolder(FAKE_ENGINE_LIBRARY);
    testing::ResetProgramState();
    folder_ = testing::FreshTestFolder("files");
    OpenScanReport();
  }
  std::string program_;
  std::string folder_;
};

TEST_F(Quarantine, MoveCopiesCompletelyThenDeletesWithAPrivateCopy) {
  const std::string content(200'000, 'v');
  WriteFile(folder_ + "bad.exe", content);
  chmod((folder_ + "bad.exe").c_str(), 0444);
  EXPECT_TRUE(QuarantineMove(folder_ + "bad.exe"));
  EXPECT_FALSE(Exists(folder_ + "bad.exe"));
  const std::string copy = program_ + "INFECTED/bad.exe.VIR";
  EXPECT_EQ(ReadFile(copy), content);
  struct stat st {};
  ASSERT_EQ(stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Quarantine, AnEarlierQuarantineFileIsNeverOverwritten) {
  WriteFile(program_ + "INFECTED/x.exe.VIR", "first");
  WriteFile(folder_ + "x.exe", "second");
  EXPECT_TRUE(QuarantineCopy(folder_ + "x.exe"));
  WriteFile(folder_ + "x.exe", "third");
  EXPECT_TRUE(QuarantineMove(folder_ + "x.exe"));
  EXPECT_EQ(ReadFile(program_ + "INFECTED/x.exe.VIR"), "first");
  EXPECT_EQ(ReadFile(program_ + "INFECTED/x.exe.2.VIR"), "second");
  EXPECT_EQ(ReadFile(program_ + "INFECTED/x.exe.3.VIR"), "third");
}

TEST_F(Quarantine, ALinkInTheQuarantineFolderIsNotFollowed) {
  const std::string victim = folder_ + "victim";
  WriteFile(victim, "keep me");
  ASSERT_EQ(symlink(victim.c_str(), (program_ + "INFECTED/y.VIR").c_str()), 0);
  WriteFile(folder_ + "y", "payload");
  EXPECT_TRUE(QuarantineCopy(folder_ + "y"));
  EXPECT_EQ(ReadFile(victim), "keep me");
  EXPECT_EQ(ReadFile(program_ + "INFECTED/y.2.VIR"), "payload");
}

TEST_F(Quarantine, AFailedCopyKeepsTheFileAndSaysSoInTheReport) {
  rmdir((program_ + "INFECTED").c_str());  // nowhere to copy to
  WriteFile(folder_ + "z.exe", "z");
  ASSERT_EQ(chmod((folder_ + "z.exe").c_str(), 0444), 0);
  EXPECT_FALSE(QuarantineMove(folder_ + "z.exe"));
  EXPECT_TRUE(Exists(folder_ + "z.exe"));
  struct stat st {};
  ASSERT_EQ(stat((folder_ + "z.exe").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u) << "a move that fails leaves the file as it was";
  EXPECT_FALSE(QuarantineCopy(folder_ + "missing.exe"));
  const std::string report = ReadFile(ReportsPath("REPORT.TXT"));
  EXPECT_NE(
      report.find("Quarantine failed: " + folder_ + "z.exe (not copied, the file was kept)\r\n"),
      std::string::npos);
  EXPECT_NE(report.find("Quarantine failed: " + folder_ + "missing.exe (not copied)\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace kestrelon
