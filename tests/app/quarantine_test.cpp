// Quarantine: complete copies before deletion, no overwriting, private files, failures
// written into the report.
#include "app/core/quarantine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/core/housekeeping.h"
#include "app/core/program_state.h"
#include "app/core/reports.h"
#include "platform/posix_file.h"
#include "platform/program_files.h"
#include "scan_test_support.h"
#include "tests/support/mount_namespace.h"

namespace kestrelon {
namespace {

namespace fs = std::filesystem;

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
  void TearDown() override { SetQuarantineCopyObserver(nullptr); }

  std::vector<std::string> QuarantineNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(program_ + "INFECTED"))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The quarantine steps on a file as the scan opened it a moment ago.
  static bool Move(const std::string& path) {
    return QuarantineMove(testing::OpenedFile(path).Infected()).done;
  }
  static bool Copy(const std::string& path) {
    return QuarantineCopy(testing::OpenedFile(path).Infected()).done;
  }

  std::string program_;
  std::string folder_;
};

TEST_F(Quarantine, MoveCopiesCompletelyThenDeletesWithAPrivateCopy) {
  const std::string content(200'000, 'v');
  WriteFile(folder_ + "bad.exe", content);
  chmod((folder_ + "bad.exe").c_str(), 0444);
  EXPECT_TRUE(Move(folder_ + "bad.exe"));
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
  EXPECT_TRUE(Copy(folder_ + "x.exe"));
  WriteFile(folder_ + "x.exe", "third");
  EXPECT_TRUE(Move(folder_ + "x.exe"));
  EXPECT_EQ(ReadFile(program_ + "INFECTED/x.exe.VIR"), "first");
  EXPECT_EQ(ReadFile(program_ + "INFECTED/x.exe.2.VIR"), "second");
  EXPECT_EQ(ReadFile(program_ + "INFECTED/x.exe.3.VIR"), "third");
}

TEST_F(Quarantine, ALinkInTheQuarantineFolderIsNotFollowed) {
  const std::string victim = folder_ + "victim";
  WriteFile(victim, "keep me");
  ASSERT_EQ(symlink(victim.c_str(), (program_ + "INFECTED/y.VIR").c_str()), 0);
  WriteFile(folder_ + "y", "payload");
  EXPECT_TRUE(Copy(folder_ + "y"));
  EXPECT_EQ(ReadFile(victim), "keep me");
  EXPECT_EQ(ReadFile(program_ + "INFECTED/y.2.VIR"), "payload");
}

TEST_F(Quarantine, AFailedCopyKeepsTheFileAndSaysSoInTheReport) {
  rmdir((program_ + "INFECTED").c_str());  // nowhere to copy to
  WriteFile(folder_ + "z.exe", "z");
  ASSERT_EQ(chmod((folder_ + "z.exe").c_str(), 0444), 0);
  EXPECT_FALSE(Move(folder_ + "z.exe"));
  EXPECT_TRUE(Exists(folder_ + "z.exe"));
  struct stat st {};
  ASSERT_EQ(stat((folder_ + "z.exe").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u) << "a move that fails leaves the file as it was";
  ASSERT_EQ(mkdir((program_ + "INFECTED").c_str(), 0700), 0);
  EXPECT_FALSE(Copy(folder_ + "missing.exe"));
  const std::string report = ReadFile(ReportsPath("REPORT.TXT"));
  EXPECT_NE(report.find("Quarantine failed: " + folder_ +
                        "z.exe (not copied, INFECTED in the program folder is missing; the file "
                        "was kept)\r\n"),
            std::string::npos);
  EXPECT_NE(report.find("Quarantine failed: " + folder_ + "missing.exe (not copied)\r\n"),
            std::string::npos);
}

// A long copy keeps the windows alive between its blocks, and a Stop pressed meanwhile does not
// cut it: half a copy is worth nothing, so the move runs to its end.
TEST_F(Quarantine, ALongCopyServesEventsAndRunsToItsEndThroughAStop) {
  testing::Recorder recorder;
  recorder.Install();
  recorder.onEvents = [] { State().flags.StopRequested = true; };
  const std::string content(5 << 16, 'l');
  WriteFile(folder_ + "long.exe", content);
  EXPECT_TRUE(Move(folder_ + "long.exe"));
  EXPECT_EQ(ReadFile(program_ + "INFECTED/long.exe.VIR"), content);
  EXPECT_GE(recorder.eventsServed, 4);  // between every two of its five blocks
  ResetServices();
}

// The process ends in the middle of a copy (a kill, a power loss): the infected file is still
// there, no partial copy stands under a quarantine name, and the next start-up removes the rest
// (but no quarantine file whose name only begins like a temporary one).
TEST_F(Quarantine, ACopyCutShortKeepsTheFileAndStartUpRemovesWhatItLeft) {
  const std::string content(300'000, 'c');
  WriteFile(folder_ + "cut.exe", content);
  WriteFile(program_ + "INFECTED/COPY.$$$.ab.VIR", "an earlier quarantine copy");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SetQuarantineCopyObserver([](uint64_t) { _exit(7); });
    static_cast<void>(Move(folder_ + "cut.exe"));
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << "the copy ran to its end";
  EXPECT_EQ(ReadFile(folder_ + "cut.exe"), content);
  auto left = QuarantineNames();
  ASSERT_EQ(left.size(), 2u);
  std::erase(left, "COPY.$$$.ab.VIR");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(posix::IsTemporaryName(left[0], files::QuarantineCopyPrefix)) << left[0];

  FolderHousekeeping(program_);
  EXPECT_EQ(QuarantineNames(), std::vector<std::string>{"COPY.$$$.ab.VIR"});
}

// A move whose quarantine folder or file is not what it should be: the infected file keeps its
// place (or the file put in its place is kept), nothing is written outside the program folder,
// and the quarantine line says why. The copy step that may follow (both switches on) copies no
// file that was not scanned either.
struct MoveCase {
  const char* label;
  // Prepares the program folder; `outside` is a folder beside it that must stay as it is.
  std::function<void(const std::string& program, const std::string& outside,
                     const std::string& file)>
      prepare;
  std::string why;   // the quarantine line's reason
  std::string kept;  // what the file's path holds afterwards
  bool copied;       // whether INFECTED holds the complete copy of the infected file
};

const std::string Infected(200'000, 'v');

const MoveCase MoveCases[] = {
    {"FileReplacedWhileItIsCopied",
     [](const std::string&, const std::string&, const std::string& file) {
       // An editor saves over the file after the first block (a new file renamed into place).
       SetQuarantineCopyObserver([file](uint64_t copied) {
         if (copied != 1 << 16) return;
         WriteFile(file + ".new", "saved by the user");
         ASSERT_EQ(rename((file + ".new").c_str(), file.c_str()), 0);
       });
     },
     "copied, but the file was replaced while it was copied; the new file was kept",
     "saved by the user", true},
    {"FileReplacedAfterItWasScanned",
     [](const std::string&, const std::string&, const std::string& file) {
       // While the virus dialog is up, the user saves a clean file over it.
       WriteFile(file + ".new", "saved by the user");
       ASSERT_EQ(rename((file + ".new").c_str(), file.c_str()), 0);
     },
     "not copied, the file was replaced or changed after it was scanned; the file was kept",
     "saved by the user", false},
    {"FileWrittenOverInPlaceAfterItWasScanned",
     [](const std::string&, const std::string&, const std::string& file) {
       WriteFile(file, "saved by the user");  // as cp does: the same file, new bytes
     },
     "not copied, the file was replaced or changed after it was scanned; the file was kept",
     "saved by the user", false},
    {"FileGrowsWhileItIsCopied",
     [](const std::string&, const std::string&, const std::string& file) {
       SetQuarantineCopyObserver([file](uint64_t copied) {
         if (copied != 1 << 16) return;
         std::ofstream(file, std::ios::binary | std::ios::app) << "appended";
       });
     },
     "copied, but the file was changed while it was copied; the file was kept",
     Infected + "appended", true},
    {"QuarantineFolderIsALink",
     [](const std::string& program, const std::string& outside, const std::string&) {
       fs::remove_all(program + "INFECTED");
       fs::create_symlink(outside, program + "INFECTED");
     },
     "not copied, INFECTED in the program folder is not a folder; the file was kept", Infected,
     false},
    {"QuarantineFolderIsAFile",
     [](const std::string& program, const std::string&, const std::string&) {
       fs::remove_all(program + "INFECTED");
       WriteFile(program + "INFECTED", "a file");
     },
     "not copied, INFECTED in the program folder is not a folder; the file was kept", Infected,
     false},
};

class HostileMove : public Quarantine, public ::testing::WithParamInterface<MoveCase> {
 protected:
  void TearDown() override {
    Quarantine::TearDown();
    std::error_code ignored;
    fs::remove(program_ + "INFECTED", ignored);  // a link or a file; SetUp empties a folder
  }
};

TEST_P(HostileMove, KeepsWhatWasNotCopiedAndSaysWhy) {
  const MoveCase& c = GetParam();
  const std::string outside = testing::FreshTestFolder("outside");
  WriteFile(outside + "theirs", "theirs");
  const std::string file = folder_ + "bad.exe";
  WriteFile(file, Infected);
  const testing::OpenedFile scanned(file);
  c.prepare(program_, outside, file);
  EXPECT_FALSE(QuarantineMove(scanned.Infected()).done);
  EXPECT_FALSE(QuarantineCopy(scanned.Infected()).done);
  EXPECT_EQ(ReadFile(file), c.kept);
  if (c.copied) {
    EXPECT_EQ(ReadFile(program_ + "INFECTED/bad.exe.VIR"), Infected);
  }
  if (fs::is_directory(fs::symlink_status(program_ + "INFECTED"))) {
    EXPECT_EQ(QuarantineNames().size(), c.copied ? 1u : 0u);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
  EXPECT_NE(ReadFile(ReportsPath("REPORT.TXT"))
                .find("Quarantine failed: " + file + " (" + c.why + ")\r\n"),
            std::string::npos)
      << ReadFile(ReportsPath("REPORT.TXT"));
}

INSTANTIATE_TEST_SUITE_P(Table, HostileMove, ::testing::ValuesIn(MoveCases),
                         [](const auto& row) { return std::string(row.param.label); });

// A copy that the quarantine folder cannot take: the file stays, no part of a copy is left, and
// the reason is the system's own.
struct CopyFailureCase {
  const char* label;
  std::string fileName;
  // Prepares INFECTED; returns what failed, empty when it is ready.
  std::function<std::string(const std::string& quarantine)> prepare;
  bool ownMounts;  // prepared and run in mount namespaces of its own (see InOwnMountNamespace)
  std::string why;
};

const CopyFailureCase CopyFailureCases[] = {
    {"NameTooLong", std::string(250, 'n') + ".exe", [](const std::string&) { return ""; }, false,
     "the copy could not be named: File name too long"},
    {"EveryNumberedNameTaken", "bad.exe",
     [](const std::string& quarantine) {
       WriteFile(quarantine + "bad.exe.VIR", "");
       for (int number = 2; number <= 9999; ++number)
         WriteFile(quarantine + "bad.exe." + std::to_string(number) + ".VIR", "");
       return "";
     },
     false, "every quarantine name from bad.exe.VIR to bad.exe.9999.VIR is taken"},
    {"DiskFull", "bad.exe",
     [](const std::string& quarantine) {
       return testing::MountOrSay("none", quarantine, "tmpfs", 0, "size=64k");
     },
     true, "the copy could not be written: No space left on device"},
};

void PrintTo(const CopyFailureCase& row, std::ostream* out) { *out << row.label; }

class FailedCopy : public Quarantine, public ::testing::WithParamInterface<CopyFailureCase> {};

TEST_P(FailedCopy, KeepsTheFileAndGivesTheSystemsReason) {
  const CopyFailureCase& c = GetParam();
  const std::string file = folder_ + c.fileName;
  WriteFile(file, Infected);
  const std::string quarantine = program_ + "INFECTED/";
  const auto move = [&]() -> std::string {
    if (const std::string failed = c.prepare(quarantine); !failed.empty()) return failed;
    const QuarantineOutcome outcome = QuarantineMove(testing::OpenedFile(file).Infected());
    for (const auto& entry : fs::directory_iterator(quarantine))
      if (posix::IsTemporaryName(entry.path().filename().string(), files::QuarantineCopyPrefix))
        return "a part of a copy was left";
    return outcome.done ? "moved" : outcome.failure;
  };
  EXPECT_EQ(c.ownMounts ? testing::InOwnMountNamespace(move) : move(),
            "not copied, " + c.why + "; the file was kept");
  EXPECT_EQ(ReadFile(file), Infected);
}

INSTANTIATE_TEST_SUITE_P(Table, FailedCopy, ::testing::ValuesIn(CopyFailureCases),
                         [](const auto& row) { return std::string(row.param.label); });

}  // namespace
}  // namespace kestrelon
