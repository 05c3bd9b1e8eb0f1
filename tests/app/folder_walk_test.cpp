// The folder walk over fixture trees, with the fake engine answering from the files.
#include "app/core/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/core/engine.h"
#include "app/core/file_patterns.h"
#include "app/core/file_types.h"
#include "app/core/program_state.h"
#include "app/core/reports.h"
#include "app/core/scan_run.h"
#include "platform/posix_tree.h"
#include "platform/program_folder.h"
#include "scan_test_support.h"
#include "tests/support/mount_namespace.h"
#include "tests/support/ordinary_user_files.h"

namespace kestrelon {
namespace {

using testing::Exists;
using testing::WriteFile;

class FolderWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = testing::UseScratchProgramFolder(FAKE_ENGINE_LIBRARY);
    testing::ResetProgramState();
    recorder_.Install();
    root_ = testing::FreshTestFolder("root");
    testing::ClearFakeEngineLog();
  }
  void TearDown() override { ResetServices(); }

  // The paths the engine was asked to scan, in order.
  std::vector<std::string> Scanned() const {
    std::vector<std::string> paths;
    const std::string log = testing::FakeEngineLog();
    std::size_t pos = 0;
    while ((pos = log.find("scan ", pos)) != std::string::npos) {
      const auto end = log.find('\n', pos);
      paths.push_back(log.substr(pos + 5, end - pos - 5));
      pos = end;
    }
    return paths;
  }

  std::string program_;
  std::string root_;
  testing::Recorder recorder_;
};

TEST_F(FolderWalk, FilesOfAFolderComeBeforeItsSubfoldersAndEachPatternIsOnePass) {
  State().scanPatterns.patterns = {"*.EXE", "*.DLL"};
  WriteFile(root_ + "a.dll", "");
  WriteFile(root_ + "b.EXE", "");
  WriteFile(root_ + "sub/c.exe", "");
  WriteFile(root_ + "sub/deeper/d.exe", "");
  WriteFile(root_ + "readme.txt", "");
  ScanPath(root_);
  const auto scanned = Scanned();
  ASSERT_EQ(scanned.size(), 4u);
  EXPECT_EQ(scanned[0], root_ + "b.EXE");
  EXPECT_EQ(scanned[1], root_ + "a.dll");  // the second pattern's pass
  EXPECT_EQ(scanned[2], root_ + "sub/c.exe");
  EXPECT_EQ(scanned[3], root_ + "sub/deeper/d.exe");
  EXPECT_EQ(State().counters.FileCount, 4);
  EXPECT_EQ(State().counters.FolderCount, 2);  // subfolders walked, not the start folder
  EXPECT_EQ(recorder_.labels[PanelLabel::StatusLine], "Scan complete.");
  EXPECT_EQ(recorder_.CallsStartingWith("Label2=scanning ").front(), "Label2=scanning " + root_);
  EXPECT_EQ(recorder_.eventsServed, 4);
}

TEST_F(FolderWalk, AFileMatchedByTwoPatternsIsScannedAndCountedTwice) {
  State().scanPatterns.patterns = {"*.EXE", "*.*"};
  WriteFile(root_ + "x.exe", "FAKE virus=3");
  ScanPath(root_);
  EXPECT_EQ(Scanned().size(), 2u);
  EXPECT_EQ(State().counters.FileCount, 2);
  EXPECT_EQ(State().counters.InfectionCount, 2);
}

// A leading dot hides a folder from a listing, not from the scan: that is where Linux keeps
// what a user never looks at.
TEST_F(FolderWalk, DotFoldersAreWalkedLikeAnyOther) {
  UseAllFilesPattern();
  WriteFile(root_ + ".config/autostart/evil.desktop", "FAKE virus=4");
  WriteFile(root_ + ".profile", "");
  ScanPath(root_);
  const auto scanned = Scanned();
  EXPECT_EQ(scanned.size(), 2u);
  EXPECT_NE(std::find(scanned.begin(), scanned.end(), root_ + ".config/autostart/evil.desktop"),
            scanned.end());
  EXPECT_EQ(State().counters.FolderCount, 2);
  EXPECT_EQ(State().counters.InfectionCount, 1);
}

TEST_F(FolderWalk, OnlyRegularFilesAndRealFoldersAreVisited) {
  UseAllFilesPattern();
  WriteFile(root_ + "real/file.bin", "");
  WriteFile(testing::FreshTestFolder("outside") + "secret.bin", "");
  ASSERT_EQ(symlink((root_ + "real/file.bin").c_str(), (root_ + "link.bin").c_str()), 0);
  ASSERT_EQ(symlink(testing::FreshTestFolder("outside").c_str(), (root_ + "linkdir").c_str()), 0);
  ASSERT_EQ(mkfifo((root_ + "fifo.bin").c_str(), 0600), 0);
  ScanPath(root_);
  EXPECT_EQ(Scanned(), std::vector<std::string>{root_ + "real/file.bin"});
  EXPECT_EQ(State().counters.FolderCount, 1);
}

TEST_F(FolderWalk, InfectionsAreReportedQuarantinedAndLoggedUnlessTheNameIsIgnored) {
  State().scanPatterns.patterns = {"*.*"};
  State().quarantineMoveEnabled = true;
  WriteFile(root_ + "evil.exe", "FAKE virus=7");
  WriteFile(root_ + "avguard.vxd", "FAKE virus=8");
  OpenScanReport();
  ScanPath(root_);
  const auto& c = State().counters;
  EXPECT_EQ(c.FileCount, 2);
  EXPECT_EQ(c.InfectionCount, 1);
  EXPECT_EQ(State().foundViruses.names, std::vector<std::string>{"Fake.Virus.7"});
  ASSERT_EQ(recorder_.dialogs.size(), 1u);
  const VirusDialogData& d = recorder_.dialogs[0];
  EXPECT_EQ(d.FoundVirusName, "Fake.Virus.7");
  EXPECT_EQ(d.FoundFileName, "evil.exe");
  EXPECT_EQ(d.FoundFolder, root_);
  EXPECT_EQ(d.FoundSizeText, "12 Bytes");
  EXPECT_EQ(recorder_.labels[PanelLabel::Infections], "1");
  EXPECT_FALSE(Exists(root_ + "evil.exe"));
  EXPECT_TRUE(Exists(program_ + "INFECTED/evil.exe.VIR"));
  EXPECT_TRUE(Exists(root_ + "avguard.vxd"));
  const std::string report = testing::ReadFile(ReportsPath("REPORT.TXT"));
  EXPECT_NE(report.find("Infected: " + root_ + "evil.exe -> Fake.Virus.7\r\n"), std::string::npos);
  const std::string html = testing::ReadFile(ReportsPath("REPORT.HTML"));
  EXPECT_NE(html.find("Fake.Virus.7</font> " + root_ + "evil.exe<br>"), std::string::npos);
}

// The user saves a clean file over the infected one while the virus dialog is up: with both
// quarantine switches on, the file now there is neither moved nor copied, and REPORT.TXT says so.
TEST_F(FolderWalk, AFileSavedOverAfterItsScanIsNeitherMovedNorCopied) {
  UseAllFilesPattern();
  State().quarantineMoveEnabled = true;
  State().quarantineCopyEnabled = true;
  const std::string path = root_ + "evil.exe";
  WriteFile(path, "FAKE virus=7");
  recorder_.onDialog = [&] {
    WriteFile(path + ".saved", "the user's clean file");
    ASSERT_EQ(rename((path + ".saved").c_str(), path.c_str()), 0);
  };
  OpenScanReport();
  ScanPath(root_);
  EXPECT_EQ(testing::ReadFile(path), "the user's clean file");
  EXPECT_TRUE(std::filesystem::is_empty(program_ + "INFECTED"));
  const std::string report = testing::ReadFile(ReportsPath("REPORT.TXT"));
  EXPECT_NE(report.find("Quarantine failed: " + path +
                        " (not copied, the file was replaced or changed after it was scanned; "
                        "the file was kept)\r\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("Infected: " + path + " -> Fake.Virus.7\r\n"), std::string::npos);
}

// A quarantine that was asked for and failed is told on screen, with the file and why, once per
// file (two patterns match this one: its quarantine is tried twice); the report lines stay. Run
// as an ordinary user, whom a read-only folder keeps from deleting the file.
TEST_F(FolderWalk, AFailedQuarantineIsToldOnScreenOncePerFile) {
  State().scanPatterns.patterns = {"*.exe", "x*"};
  State().quarantineMoveEnabled = true;
  const std::string file = root_ + "read-only/x.exe";
  WriteFile(file, "FAKE virus=1");
  ASSERT_EQ(chmod((root_ + "read-only").c_str(), 0555), 0);
  for (const char* folder : {"INFECTED", "REPORTS"})
    ASSERT_TRUE(testing::OwnAsOrdinaryUser(program_ + folder));
  static_cast<void>(EngineVersion());  // the engine is loaded from wherever the build is
  {
    const testing::OrdinaryUserFiles asUser;
    OpenScanReport();
    ScanPath(root_);
  }
  chmod((root_ + "read-only").c_str(), 0755);
  EXPECT_EQ(State().counters.InfectionCount, 2);
  EXPECT_TRUE(Exists(file));
  const std::string why = "copied, but the file could not be deleted: Permission denied";
  EXPECT_EQ(recorder_.messages,
            std::vector<std::string>{"Kestrelon|The infected file could not be moved into "
                                     "quarantine:\n" +
                                     file + "\n(" + why + ")"});
  const std::string report = testing::ReadFile(ReportsPath("REPORT.TXT"));
  EXPECT_NE(report.find("Quarantine failed: " + file + " (" + why + ")\r\n"), std::string::npos);
}

TEST_F(FolderWalk, TheDialogStopsAfterDontShowAgainAndTheListStopsAtTen) {
  UseAllFilesPattern();
  for (int i = 1; i <= 12; ++i)
    WriteFile(root_ + "f" + std::to_string(100 + i), "FAKE virus=" + std::to_string(i));
  recorder_.dontShowAgain = true;
  ScanPath(root_);
  EXPECT_EQ(State().counters.InfectionCount, 12);
  EXPECT_EQ(recorder_.dialogs.size(), 1u);
  EXPECT_TRUE(State().flags.SuppressVirusDialog);
  EXPECT_EQ(State().foundViruses.names.size(), 10u);
}

TEST_F(FolderWalk, FilesInAndBelowTheProgramFolderCountForTheTotalOnly) {
  UseAllFilesPattern();
  // The program folder inside the walked tree, and a folder whose name only begins like it.
  const std::string programParent = program_.substr(0, program_.size() - 1);  // no "/"
  const std::string sibling = programParent + "ner/";
  WriteFile(program_ + "INFECTED/x.VIR", "FAKE virus=1");
  WriteFile(sibling + "scanned.exe", "");
  ScanPath(programParent.substr(0, programParent.rfind('/') + 1));
  const auto scanned = Scanned();
  EXPECT_TRUE(std::find(scanned.begin(), scanned.end(), sibling + "scanned.exe") != scanned.end());
  for (const auto& path : scanned) EXPECT_FALSE(path.starts_with(program_)) << path;
  EXPECT_EQ(State().counters.InfectionCount, 0);
  std::error_code error;
  std::filesystem::remove_all(sibling, error);
}

TEST_F(FolderWalk, TheProgramFolderIsRecognisedWhenReachedThroughALink) {
  UseAllFilesPattern();
  const std::string linkToParent = testing::FreshTestFolder("via") + "p";
  const std::string parent = program_.substr(0, program_.rfind('/', program_.size() - 2) + 1);
  ASSERT_EQ(symlink(parent.c_str(), linkToParent.c_str()), 0);
  WriteFile(program_ + "REPORTS/inside.txt", "");
  ScanPath(linkToParent);
  for (const auto& path : Scanned()) EXPECT_EQ(path.find("inside.txt"), std::string::npos) << path;
}

TEST_F(FolderWalk, StopEndsTheScanAfterTheFileInHand) {
  UseAllFilesPattern();
  for (int i = 0; i < 5; ++i) WriteFile(root_ + "a/f" + std::to_string(i), "");
  for (int i = 0; i < 5; ++i) WriteFile(root_ + "b/f" + std::to_string(i), "");
  recorder_.onEvents = [] { State().flags.StopRequested = true; };
  ScanPath(root_);
  EXPECT_EQ(Scanned().size(), 1u);
  EXPECT_EQ(State().counters.FileCount, 1);
}

// Stop pressed while the engine is inside a file: the engine ends that scan at its next block,
// and the file is neither clean nor counted: it is named below the stop line and warned about.
TEST_F(FolderWalk, AFileThatStopCutsShortIsNamedNotCountedClean) {
  UseAllFilesPattern();
  WriteFile(root_ + "huge.iso", "FAKE virus=3 yield=4");
  WriteFile(root_ + "later/next.exe", "");  // a subfolder comes after the folder's own files
  for (HtmlReport report : AllHtmlReports) WriteHtmlReportHeader(report);
  OpenScanReport();
  recorder_.onEvents = [] {
    if (!State().flags.StopRequested) RequestStop();
  };
  ScanPath(root_);
  EXPECT_EQ(Scanned(), std::vector<std::string>{root_ + "huge.iso"});
  EXPECT_NE(testing::FakeEngineLog().find("stopped"), std::string::npos);
  EXPECT_EQ(State().counters.FileCount, 0);
  EXPECT_EQ(State().counters.InfectionCount, 0);
  EXPECT_EQ(State().counters.TotalMegabytes, 0);
  const std::string path = root_ + "huge.iso";
  EXPECT_NE(
      testing::ReadFile(ReportsPath("REPORT.TXT"))
          .find(std::string(ScanStoppedLine) + "\r\nNot scanned to its end: " + path + "\r\n"),
      std::string::npos);
  EXPECT_NE(testing::ReadFile(ReportsPath("WARNINGS.TXT"))
                .find("WARNING: File not scanned to its end, the scan was stopped in it: " + path +
                      "\r\n"),
            std::string::npos);
  EXPECT_NE(testing::ReadFile(ReportsPath("WARNINGS.HTML"))
                .find("File not scanned:</font> " + path + " (the scan was stopped in it)"),
            std::string::npos);
}

// Replaces the kernel's folder reading for the listing of one folder: a few entries, then an
// error, as a damaged file system gives it.
struct BreakingListing {
  static inline ino_t folder = 0;
  static inline int calls = 0;
  static ssize_t Read(int fd, void* buffer, size_t size) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_ino != folder) return getdents64(fd, buffer, size);
    if (calls++ == 0) return getdents64(fd, buffer, 96);  // room for two or three entries
    errno = EIO;
    return -1;
  }
};

TEST_F(FolderWalk, AListingThatBreaksOffPartWayGetsTheFolderWarning) {
  UseAllFilesPattern();
  for (int i = 0; i < 8; ++i) WriteFile(root_ + "damaged/f" + std::to_string(i), "");
  WriteFile(root_ + "sound/g", "");
  struct stat st {};
  ASSERT_EQ(stat((root_ + "damaged").c_str(), &st), 0);
  BreakingListing::folder = st.st_ino;
  OverrideFolderEntriesReader(&BreakingListing::Read);
  ScanPath(root_);
  OverrideFolderEntriesReader(nullptr);
  ASSERT_EQ(BreakingListing::calls, 2);
  const auto scanned = Scanned();
  EXPECT_LT(std::count_if(scanned.begin(), scanned.end(),
                          [](const std::string& p) { return p.find("/damaged/") != p.npos; }),
            8);
  EXPECT_NE(std::find(scanned.begin(), scanned.end(), root_ + "sound/g"), scanned.end());
  EXPECT_NE(testing::ReadFile(ReportsPath("WARNINGS.TXT"))
                .find("WARNING: Folder not scanned, it cannot be listed: " + root_ +
                      "damaged/ (its listing broke off: Input/output error)\r\n"),
            std::string::npos);
}

// With no signature loaded the scan runs, and every report says it could find nothing.
TEST_F(FolderWalk, AScanWithoutSignaturesSaysSo) {
  UseAllFilesPattern();
  WriteFile(root_ + "x.exe", "");
  State().settings.ScanAllFixedDrives = False16;
  State().customScanPath = root_;
  State().noSignatures = true;
  StartScanReports();
  ScanAllTargets();
  FinishScanReports();
  const std::string line =
      "WARNING: The scan could not find anything because no signatures are loaded.\r\n";
  const std::string report = testing::ReadFile(ReportsPath("REPORT.TXT"));
  EXPECT_NE(report.find(line), std::string::npos) << report;
  EXPECT_NE(report.find("Warnings  : 1 warnings found."), std::string::npos) << report;
  EXPECT_NE(testing::ReadFile(ReportsPath("WARNINGS.TXT")).find(line), std::string::npos);
  for (HtmlReport html : {HtmlReport::Report, HtmlReport::Warnings})
    EXPECT_NE(testing::ReadFile(HtmlReportPath(html))
                  .find("No signatures loaded:</font> the scan could not find anything because no "
                        "signatures are loaded."),
              std::string::npos);
  EXPECT_EQ(recorder_.labels[PanelLabel::Warnings], "1");
  EXPECT_EQ(State().counters.FileCount, 1);
}

TEST_F(FolderWalk, TheMeterShowsGreenYellowAndRedByFileSize) {
  struct Case {
    uint64_t size;
    std::vector<std::string> calls;
  };
  const std::string yellow = "color " + std::to_string(MeterYellow);
  const std::string green = "color " + std::to_string(MeterGreen);
  const std::string red = "color " + std::to_string(MeterRed);
  for (const Case& c : {Case{0, {"meter 0"}}, Case{1'500'000, {"meter 1500000"}},
                        Case{1'500'001, {yellow, "meter 1500001", green}},
                        Case{3'000'000, {yellow, "meter 3000000", green}},
                        Case{3'000'001, {red, "meter 3000000", green}},
                        Case{5'368'709'120, {red, "meter 3000000", green}}}) {
    SCOPED_TRACE(c.size);
    recorder_.calls.clear();
    FeedMeter(c.size);
    EXPECT_EQ(recorder_.calls, c.calls);
  }
}

TEST_F(FolderWalk, SizesAreShownInFullAndTotalledInMegabytes) {
  UseAllFilesPattern();
  testing::MakeSizedFile(root_ + "big.bin", 5'368'709'120);  // 5 GB, a hole
  testing::MakeSizedFile(root_ + "PAGEFILE.SYS", 1'048'576);
  State().scanPatterns.patterns = {"big.bin"};
  ScanPath(root_);
  EXPECT_EQ(recorder_.labels[PanelLabel::FileSize], "5368709120");
  EXPECT_EQ(recorder_.labels[PanelLabel::TotalSize], "5120.00 MB");
  State().scanPatterns.patterns = {"pagefile.sys"};
  recorder_.labels.erase(PanelLabel::AverageSpeed);
  ScanPath(root_);
  EXPECT_EQ(recorder_.labels[PanelLabel::TotalSize], "5121.00 MB");
  EXPECT_EQ(recorder_.labels.count(PanelLabel::AverageSpeed), 0u);  // not counted for the speed
}

// Run as an ordinary user (root lists every folder), who writes the reports into a folder of
// its own.
TEST_F(FolderWalk, AFolderThatCannotBeListedIsPassedOver) {
  UseAllFilesPattern();
  WriteFile(root_ + "closed/f", "");
  WriteFile(root_ + "open/f", "");
  WriteFile(root_ + "locked.exe", "");
  ASSERT_EQ(chmod((root_ + "closed").c_str(), 0), 0);
  ASSERT_EQ(chmod((root_ + "locked.exe").c_str(), 0), 0);
  ASSERT_TRUE(testing::OwnAsOrdinaryUser(program_ + "REPORTS"));
  static_cast<void>(EngineVersion());  // the engine is loaded from wherever the build is
  {
    const testing::OrdinaryUserFiles asUser;
    ScanPath(root_);
  }
  chmod((root_ + "closed").c_str(), 0755);
  EXPECT_EQ(Scanned(), std::vector<std::string>{root_ + "open/f"});
  EXPECT_EQ(State().counters.FolderCount, 2);
  EXPECT_EQ(State().counters.FileCount, 1);  // locked.exe was not scanned: it is not counted
  const std::string warnings = testing::ReadFile(ReportsPath("WARNINGS.TXT"));
  EXPECT_NE(warnings.find("WARNING: Folder not scanned, it cannot be listed: " + root_ +
                          "closed/ (Permission denied)\r\n"),
            std::string::npos);
  EXPECT_NE(warnings.find("WARNING: File not scanned, it cannot be opened: " + root_ +
                          "locked.exe (Permission denied)\r\n"),
            std::string::npos);
}

// An ordinary user's scan of a folder of files only root may read, and one readable file: every
// file not scanned is a warning, and the panel, REPORT.TXT and the footers of the HTML reports
// (REPORT.HTML is the viewer's statistic page) count as many as the warnings files hold.
TEST_F(FolderWalk, TheCountsAgreeWithTheWarningsFilesAfterUnreadableFiles) {
  constexpr int Unreadable = 40;
  UseAllFilesPattern();
  for (int i = 0; i < Unreadable; ++i) {
    const std::string path = root_ + "root-only-" + std::to_string(i);
    WriteFile(path, "FAKE virus=1");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  }
  WriteFile(root_ + "readable", "clean");
  ASSERT_EQ(chmod((root_ + "readable").c_str(), 0644), 0);
  ASSERT_TRUE(testing::OwnAsOrdinaryUser(program_ + "REPORTS"));
  State().settings.ScanAllFixedDrives = False16;
  State().customScanPath = root_;
  static_cast<void>(EngineVersion());  // the engine is loaded from wherever the build is
  {
    const testing::OrdinaryUserFiles asUser;
    StartScanReports();
    ScanAllTargets();
    FinishScanReports();
  }
  const std::string warnings = testing::ReadFile(ReportsPath("WARNINGS.TXT"));
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), Unreadable);
  EXPECT_EQ(State().counters.FileCount, 1);
  EXPECT_EQ(State().counters.WarningCount, Unreadable);
  EXPECT_EQ(recorder_.labels[PanelLabel::Warnings], std::to_string(Unreadable));
  const std::string report = testing::ReadFile(ReportsPath("REPORT.TXT"));
  EXPECT_NE(report.find("Files     : 1\r\n"), std::string::npos);
  EXPECT_NE(report.find("Warnings  : " + std::to_string(Unreadable) + " warnings found.\r\n"),
            std::string::npos);
  const std::string footer = "Warnings found&nbsp;&nbsp;: " + NumberField(Unreadable) + "<br>";
  for (HtmlReport page : {HtmlReport::Report, HtmlReport::Warnings}) {
    EXPECT_NE(testing::ReadFile(HtmlReportPath(page)).find(footer), std::string::npos);
  }
  const std::string html = testing::ReadFile(HtmlReportPath(HtmlReport::Warnings));
  int lines = 0;
  for (auto at = html.find("File not scanned:"); at != std::string::npos;
       at = html.find("File not scanned:", at + 1))
    ++lines;
  EXPECT_EQ(lines, Unreadable);
}

// What goes away between the listing and its scan cannot be scanned: it is not counted clean
// without a word. (This holds for root as well, which no permission keeps out.)
TEST_F(FolderWalk, AFileOrFolderThatCannotBeOpenedGetsAWarningNotACleanPass) {
  UseAllFilesPattern();
  WriteFile(root_ + "a.exe", "");
  WriteFile(root_ + "b.exe", "");
  WriteFile(root_ + "gone/x.exe", "FAKE virus=1");
  for (HtmlReport report : AllHtmlReports) WriteHtmlReportHeader(report);
  recorder_.onEvents = [this] {
    for (const char* name : {"a.exe", "b.exe", "gone"}) std::filesystem::remove_all(root_ + name);
  };
  ScanPath(root_);
  EXPECT_EQ(Scanned().size(), 1u);           // the first file; the second went with it
  EXPECT_EQ(State().counters.FileCount, 1);  // nor is the second counted
  EXPECT_EQ(State().counters.FolderCount, 1);
  EXPECT_EQ(State().counters.WarningCount, 2);  // the file and the folder that went
  const std::string warnings = testing::ReadFile(ReportsPath("WARNINGS.TXT"));
  EXPECT_NE(warnings.find(" (No such file or directory)\r\n"), std::string::npos);
  EXPECT_NE(warnings.find("WARNING: Folder not scanned, it cannot be listed: " + root_ +
                          "gone/ (No such file or directory)\r\n"),
            std::string::npos);
  EXPECT_NE(warnings.find("WARNING: File not scanned, it cannot be opened: " + root_),
            std::string::npos);
  const std::string html = testing::ReadFile(ReportsPath("WARNINGS.HTML"));
  EXPECT_NE(html.find("Folder not scanned:</font> " + root_ + "gone/ (No such file or directory)"),
            std::string::npos);
  EXPECT_NE(html.find("File not scanned:</font> " + root_), std::string::npos);
}

// A FIFO put in a listed file's place opens without waiting, but the engine would refuse it and
// answer "clean": it is reported as not scanned.
TEST_F(FolderWalk, AFileReplacedByAFifoAfterTheListingGetsAWarning) {
  UseAllFilesPattern();
  WriteFile(root_ + "a.exe", "");
  WriteFile(root_ + "b.exe", "");
  recorder_.onEvents = [this] {
    for (const char* name : {"a.exe", "b.exe"}) {
      std::filesystem::remove(root_ + name);
      mkfifo((root_ + name).c_str(), 0600);
    }
  };
  alarm(60);  // a scan that waits on the FIFO ends the test here
  ScanPath(root_);
  alarm(0);
  EXPECT_EQ(Scanned().size(), 1u);
  EXPECT_EQ(State().counters.FileCount, 1);
  EXPECT_NE(testing::ReadFile(ReportsPath("WARNINGS.TXT"))
                .find("WARNING: File not scanned, it cannot be opened: " + root_),
            std::string::npos);
  EXPECT_NE(testing::ReadFile(ReportsPath("WARNINGS.TXT")).find(" (no longer a regular file)\r\n"),
            std::string::npos);
}

// A folder moved away while it is walked: the walk finds its parent where it stood and goes on
// with everything else, and no folder that stayed in place is passed over.
TEST_F(FolderWalk, AFolderMovedAwayDuringTheScanLeavesTheRestOfTheWalkWhole) {
  UseAllFilesPattern();
  for (const char* top : {"P/", "Q/"}) {
    WriteFile(root_ + top + "own.exe", "");
    WriteFile(root_ + top + "inner/deep.exe", "");
  }
  const std::string elsewhere = testing::FreshTestFolder("moved-away");
  std::string moved;
  recorder_.onEvents = [&] {
    const std::string last = Scanned().back();
    if (!moved.empty() || last.find("/inner/") == std::string::npos) return;
    moved = last.substr(0, last.find("/inner/"));  // the top folder walked first
    ASSERT_EQ(rename((moved + "/inner").c_str(), (elsewhere + "inner").c_str()), 0);
  };
  ScanPath(root_);
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(Scanned().size(), 4u);
  EXPECT_EQ(State().counters.FolderCount, 4);
  EXPECT_EQ(testing::ReadFile(ReportsPath("WARNINGS.TXT")).find("moved during the scan"),
            std::string::npos);
}

// Deeper than PATH_MAX: each folder is opened from its parent's descriptor, the engine and the
// quarantine reach the file through its folder's, and the report shows the whole path.
TEST_F(FolderWalk, ATreeDeeperThanThePathLimitIsWalkedToItsBottom) {
  UseAllFilesPattern();
  State().quarantineMoveEnabled = true;
  constexpr int Depth = 2100;
  std::string bottom = root_;
  {
    posix::UniqueFd folder(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int level = 0; level < Depth; ++level) {
      ASSERT_EQ(mkdirat(folder.get(), "dd", 0755), 0);
      folder = posix::OpenFolderAt(folder.get(), "dd");
      ASSERT_TRUE(folder.valid());
      bottom += "dd/";
    }
    const posix::UniqueFd file(
        openat(folder.get(), "deep.exe", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    ASSERT_TRUE(posix::WriteAll(file.get(), "FAKE virus=9", 12).ok());
  }
  ASSERT_GT(bottom.size(), static_cast<size_t>(PATH_MAX));
  OpenScanReport();
  ScanPath(root_);
  EXPECT_EQ(State().counters.FolderCount, Depth);
  EXPECT_EQ(State().counters.FileCount, 1);
  EXPECT_EQ(State().counters.InfectionCount, 1);
  EXPECT_NE(testing::ReadFile(ReportsPath("REPORT.TXT"))
                .find("Infected: " + bottom + "deep.exe -> Fake.Virus.9\r\n"),
            std::string::npos);
  EXPECT_EQ(testing::ReadFile(program_ + "INFECTED/deep.exe.VIR"), "FAKE virus=9");
  const posix::ReachablePath original(bottom + "deep.exe");
  EXPECT_NE(access(original.c_str(), F_OK), 0);  // moved, not copied
}

// A tree changed under the walk, as a download manager, a user or an attacker changes it, and a
// disk that fails: what the walk opened is what is scanned and quarantined, a folder renamed is
// walked on through its descriptor, and a file that was not scanned is never counted, nor passed
// as clean without a word.
struct WalkCase {
  const char* label;
  // Puts a tree into root/a (elsewhere: a folder outside the walked tree).
  std::function<void(const std::string& root, const std::string& elsewhere)> prepare;
  // Run at the first "serve pending events": while the engine reads the first file of root/a
  // (each one asks the host once to serve events, as the engine does between two blocks).
  std::function<void(const std::string& root, const std::string& elsewhere)> meanwhile;
  bool asOrdinaryUser;
  int32_t files;        // counted
  int32_t infections;   // each reported as Fake.Virus.1, at its place in root/a
  std::string warning;  // the end of the WARNINGS.TXT line every file not scanned gets ("" none)
  int32_t warnings;     // how many files get it, each one warning
  const char* warningStart = FileNotScannedLine;  // the line's start, before root/a/
};

constexpr int TreeFiles = 20;

// TreeFiles files root/a/vNN holding `content`, the folder and the files owned as by the user.
void WriteTree(const std::string& folder, const std::string& content) {
  for (int i = 1; i <= TreeFiles; ++i) WriteFile(folder + "v" + std::to_string(i), content);
}

// Every file of root/a that is still there is replaced by a link to `target`.
void SwapFilesForLinks(const std::string& folder, const std::string& target) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::filesystem::remove(entry.path());
    std::filesystem::create_symlink(target, entry.path());
  }
}

const WalkCase WalkCases[] = {
    {"AFolderRenamedWhileItsFilesAreScanned",
     [](const std::string& root, const std::string&) {
       WriteTree(root + "a/", "FAKE virus=1 yield=1");
     },
     [](const std::string& root, const std::string&) {
       ASSERT_EQ(rename((root + "a").c_str(), (root + "a-moved").c_str()), 0);
     },
     false, TreeFiles, TreeFiles, "", 0},
    {"AFolderReplacedByALinkToAnotherOne",
     [](const std::string& root, const std::string& elsewhere) {
       WriteTree(root + "a/", "FAKE virus=1 yield=1");
       WriteTree(elsewhere, "FAKE virus=2");  // the same names, other findings
     },
     [](const std::string& root, const std::string& elsewhere) {
       ASSERT_EQ(rename((root + "a").c_str(), (root + "a-moved").c_str()), 0);
       ASSERT_EQ(symlink(elsewhere.c_str(), (root + "a").c_str()), 0);
     },
     false, TreeFiles, TreeFiles, "", 0},
    {"AFolderReplacedByALinkToTheRoot",
     [](const std::string& root, const std::string&) {
       WriteTree(root + "a/", "FAKE virus=1 yield=1");
     },
     [](const std::string& root, const std::string&) {
       ASSERT_EQ(rename((root + "a").c_str(), (root + "a-moved").c_str()), 0);
       ASSERT_EQ(symlink("/", (root + "a").c_str()), 0);
     },
     false, TreeFiles, TreeFiles, "", 0},
    {"CleanFilesSwappedForLinksToAnInfectedOneOutside",
     [](const std::string& root, const std::string& elsewhere) {
       WriteTree(root + "a/", "FAKE yield=1");
       WriteFile(elsewhere + "infected", "FAKE virus=2");
     },
     [](const std::string& root, const std::string& elsewhere) {
       SwapFilesForLinks(root + "a/", elsewhere + "infected");
     },
     false, 1, 0, " (Too many levels of symbolic links)\r\n", TreeFiles - 1},
    {"InfectedFilesSwappedForLinksToARootOnlyFileByAnOrdinaryUser",
     [](const std::string& root, const std::string& elsewhere) {
       WriteTree(root + "a/", "FAKE virus=1 yield=1");
       ASSERT_TRUE(testing::OwnAsOrdinaryUser(root + "a"));
       for (int i = 1; i <= TreeFiles; ++i)
         ASSERT_TRUE(testing::OwnAsOrdinaryUser(root + "a/v" + std::to_string(i)));
       WriteFile(elsewhere + "root-only", "clean");
       ASSERT_EQ(chmod((elsewhere + "root-only").c_str(), 0600), 0);
     },
     [](const std::string& root, const std::string& elsewhere) {
       SwapFilesForLinks(root + "a/", elsewhere + "root-only");
     },
     true, 1, 1, " (Too many levels of symbolic links)\r\n", TreeFiles - 1},
    {"AReadThatFailsPartWay",
     [](const std::string& root, const std::string&) {
       WriteFile(root + "a/failing", "FAKE virus=1 notread=5");
       WriteFile(root + "a/sound", "FAKE virus=1");
     },
     {},
     false,
     1,
     1,
     " (could not be read: Input/output error)\r\n",
     1,
     FileNotScannedStart},
};

class HostileWalk : public FolderWalk, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(HostileWalk, ScansWhatItOpenedAndCountsNoFileItDidNotScan) {
  const WalkCase& c = GetParam();
  UseAllFilesPattern();
  State().quarantineMoveEnabled = !c.asOrdinaryUser;
  const std::string elsewhere = testing::FreshTestFolder("elsewhere");
  c.prepare(root_, elsewhere);
  for (HtmlReport report : AllHtmlReports) WriteHtmlReportHeader(report);
  OpenScanReport();
  ASSERT_TRUE(testing::OwnAsOrdinaryUser(program_ + "REPORTS"));
  bool changed = false;
  recorder_.onEvents = [&] {
    if (changed || !c.meanwhile) return;
    changed = true;
    c.meanwhile(root_, elsewhere);
  };
  {
    std::optional<testing::OrdinaryUserFiles> asUser;
    if (c.asOrdinaryUser) asUser.emplace();
    ScanPath(root_);
  }
  EXPECT_EQ(changed, static_cast<bool>(c.meanwhile));
  EXPECT_EQ(State().counters.FileCount, c.files);
  EXPECT_EQ(State().counters.InfectionCount, c.infections);
  const std::string report = testing::ReadFile(ReportsPath("REPORT.TXT"));
  EXPECT_EQ(report.find("Fake.Virus.2"), std::string::npos) << "a file outside the tree";
  for (std::size_t at = report.find("Infected: "); at != std::string::npos;
       at = report.find("Infected: ", at + 1))
    EXPECT_EQ(report.compare(at, 10 + root_.size() + 2, "Infected: " + root_ + "a/"), 0);
  const std::string warnings = testing::ReadFile(ReportsPath("WARNINGS.TXT"));
  int32_t warned = 0;
  if (!c.warning.empty()) {
    for (std::size_t at = warnings.find(c.warning); at != std::string::npos;
         at = warnings.find(c.warning, at + 1))
      ++warned;
    EXPECT_NE(warnings.find(c.warningStart + root_ + "a/"), std::string::npos);
  }
  EXPECT_EQ(warned, c.warnings) << warnings;
  EXPECT_EQ(State().counters.WarningCount, c.warnings);
  // A move takes the file the scan read, through its folder's descriptor: the renamed folder's
  // files are in quarantine, and nothing outside the tree was touched.
  if (State().quarantineMoveEnabled && c.infections == TreeFiles) {
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(program_ + "INFECTED"),
                            std::filesystem::directory_iterator()),
              TreeFiles);
    EXPECT_TRUE(std::filesystem::is_empty(root_ + "a-moved"));
  }
  if (std::filesystem::exists(elsewhere + "v1")) {
    EXPECT_EQ(testing::ReadFile(elsewhere + "v1"), "FAKE virus=2");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileWalk, ::testing::ValuesIn(WalkCases),
                         [](const auto& row) { return std::string(row.param.label); });

// File systems mounted below the start folder (in mount namespaces of the test's own, so that
// root and an ordinary user may mount and nothing stays mounted): a custom folder's walk enters
// a local one and names any other in the warnings, a fixed drive's walk stays on its own, and a
// folder reached again through a bind mount is not walked twice.
struct MountCase {
  const char* label;
  // Mounts below the start folder; returns what failed, empty when it is ready.
  std::function<std::string(const std::string& root)> mount;
  WalkScope scope;
  std::string scanned;   // the files scanned, below the start folder, one a line
  std::string warnings;  // WARNINGS.TXT, "ROOT/" standing for the start folder
};

// A memory file system on root/usb (a stick, as far as the walk can tell) with a file on it.
std::string MountStick(const std::string& root) {
  if (auto failed = testing::MountOrSay("none", root + "usb", "tmpfs", 0, "size=1m");
      !failed.empty())
    return failed;
  WriteFile(root + "usb/stick.exe", "FAKE virus=1");
  return {};
}

const MountCase MountCases[] = {
    {"AMemoryFileSystemBelowACustomFolderIsWalked", MountStick, WalkScope::LocalMounts,
     "own.exe\nusb/stick.exe\n", ""},
    {"APseudoFileSystemBelowACustomFolderIsNamedNotWalked",
     [](const std::string& root) {
       return testing::MountOrSay("/proc", root + "usb", nullptr, MS_BIND | MS_REC, nullptr);
     },
     WalkScope::LocalMounts, "own.exe\n",
     "WARNING: Folder not scanned, another file system is mounted there: ROOT/usb/ (a proc file "
     "system, not a local disk)\r\n"},
    {"AFixedDrivesWalkStaysOnItsFileSystem", MountStick, WalkScope::OwnFileSystem, "own.exe\n", ""},
    {"ABindMountOfAFolderInsideItselfIsWalkedOnce",
     [](const std::string& root) {
       std::filesystem::create_directories(root + "usb/inner");
       WriteFile(root + "usb/once.exe", "FAKE virus=1");
       return testing::MountOrSay((root + "usb").c_str(), root + "usb/inner", nullptr,
                                  MS_BIND | MS_REC, nullptr);
     },
     WalkScope::LocalMounts, "own.exe\nusb/once.exe\n", ""},
};

void PrintTo(const MountCase& row, std::ostream* out) { *out << row.label; }

class MountBelow : public FolderWalk, public ::testing::WithParamInterface<MountCase> {};

TEST_P(MountBelow, IsEnteredOnlyWhenItIsALocalDiskAndNamedOtherwise) {
  const MountCase& c = GetParam();
  UseAllFilesPattern();
  WriteFile(root_ + "own.exe", "FAKE");
  std::filesystem::create_directories(root_ + "usb");
  const std::string walked = testing::InOwnMountNamespace([&] {
    if (const std::string failed = c.mount(root_); !failed.empty()) return failed;
    StartScanReports();
    ScanPath(root_, c.scope);
    std::string scanned;
    for (const std::string& path : Scanned()) scanned += path.substr(root_.size()) + "\n";
    return scanned + "--\n" + testing::ReadFile(ReportsPath("WARNINGS.TXT"));
  });
  std::string warnings = c.warnings;
  if (const auto at = warnings.find("ROOT/"); at != std::string::npos)
    warnings.replace(at, 5, root_);
  EXPECT_EQ(walked, c.scanned + "--\n" + warnings);
}

INSTANTIATE_TEST_SUITE_P(Table, MountBelow, ::testing::ValuesIn(MountCases),
                         [](const auto& row) { return std::string(row.param.label); });

// A drive that is a bind mount of a folder of another drive: the run walks that folder once.
TEST_F(FolderWalk, AFolderTwoDrivesShareIsWalkedOnceInARun) {
  UseAllFilesPattern();
  WriteFile(root_ + "a/shared/x.exe", "FAKE");
  std::filesystem::create_directories(root_ + "b");
  State().settings.ScanAllFixedDrives = True16;
  State().fixedDrives.roots = {root_ + "a/", root_ + "b/"};
  const std::string walked = testing::InOwnMountNamespace([&] {
    if (auto failed = testing::MountOrSay((root_ + "a/shared").c_str(), root_ + "b", nullptr,
                                          MS_BIND, nullptr);
        !failed.empty())
      return failed;
    StartScanReports();
    ScanAllTargets();
    std::string scanned;
    for (const std::string& path : Scanned()) scanned += path.substr(root_.size()) + "\n";
    return scanned;
  });
  EXPECT_EQ(walked, "a/shared/x.exe\n");
}

// Whether a folder is the program folder, or lies below it, is a question of which folder it is,
// not of how its path is spelt: the program's own files and old quarantine copies are never
// scanned, and a folder beside it that is reached through its path is.
struct SpellingCase {
  const char* label;
  // The start folder, given the program folder (with its trailing "/"), its parent, and a tree
  // beside it.
  std::function<std::string(const std::string& program, const std::string& parent,
                            const std::string& beside)>
      start;
  int32_t infections;  // the tree beside the program folder holds two infected files
};

const SpellingCase SpellingCases[] = {
    {"ALinkToTheProgramFolder",
     [](const std::string& program, const std::string&, const std::string& beside) {
       const std::string link = beside + "link";
       EXPECT_EQ(symlink(program.c_str(), link.c_str()), 0);
       return link;
     },
     0},
    {"TheProgramFolderWithADotInItsPath",
     [](const std::string& program, const std::string& parent, const std::string&) {
       return parent + "./" + program.substr(parent.size());
     },
     0},
    {"AFolderBesideItSpeltThroughIt",
     [](const std::string& program, const std::string&, const std::string&) {
       return program + "../beside";
     },
     2},
};

class ProgramFolderSpelling : public FolderWalk,
                              public ::testing::WithParamInterface<SpellingCase> {};

TEST_P(ProgramFolderSpelling, IsTheProgramFolderByIdentity) {
  UseAllFilesPattern();
  const std::string parent = program_.substr(0, program_.rfind('/', program_.size() - 2) + 1);
  const std::string beside = parent + "beside/";
  WriteFile(beside + "x.exe", "FAKE virus=1");
  WriteFile(beside + "y.exe", "FAKE virus=1");
  WriteFile(program_ + "INFECTED/old.exe.VIR", "FAKE virus=1");
  const std::string start = GetParam().start(program_, parent, beside);
  ScanPath(start);
  for (const auto& path : Scanned()) EXPECT_EQ(path.find(program_), std::string::npos) << path;
  EXPECT_EQ(State().counters.InfectionCount, GetParam().infections);
  std::error_code ignored;
  std::filesystem::remove_all(beside, ignored);
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramFolderSpelling, ::testing::ValuesIn(SpellingCases),
                         [](const auto& row) { return std::string(row.param.label); });

TEST(PatternMatch, WildcardsMatchCaseBlind) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  for (const Case& c :
       {Case{"a.exe", "*.EXE", true}, Case{"A.EXE", "*.exe", true}, Case{"a.exe1", "*.EXE", false},
        Case{"a.html", "*.HTM", false}, Case{"a.htm", "*.HTM", true}, Case{"noext", "*.*", true},
        Case{".profile", "*.*", true}, Case{"x.tar.gz", "*.GZ", true}, Case{"abc", "a?c", true},
        Case{"ac", "a?c", false}, Case{"exe", "*.EXE", false}, Case{".exe", "*.EXE", true},
        Case{"aXbXc", "a*b*c", true}, Case{"abcb", "a*b", true}}) {
    SCOPED_TRACE(std::string(c.name) + " ~ " + c.pattern);
    EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches);
  }
  EXPECT_EQ(CutAtNul(std::string_view("ab\0cd", 5)), "ab");
  EXPECT_EQ(CutAtNul("abc"), "abc");
}

}  // namespace
}  // namespace kestrelon

namespace kestrelon {
namespace {

TEST_F(FolderWalk, AllDrivesAreWalkedInOrderUntilStopAndTheCustomPathStays) {
  UseAllFilesPattern();
  const std::string driveA = testing::FreshTestFolder("driveA");
  const std::string driveB = testing::FreshTestFolder("driveB");
  WriteFile(driveA + "a1", "");
  WriteFile(driveB + "b1", "");
  State().fixedDrives.roots = {driveA, driveB};
  State().customScanPath = "/custom";
  StartScanReports();
  ScanAllTargets();
  FinishScanReports();
  EXPECT_EQ(Scanned(), (std::vector<std::string>{driveA + "a1", driveB + "b1"}));
  EXPECT_EQ(recorder_.CallsStartingWith("Label19="),
            (std::vector<std::string>{"Label19=1", "Label19=2"}));
  EXPECT_EQ(State().customScanPath, "/custom");
  const std::string report = testing::ReadFile(ReportsPath("REPORT.TXT"));
  EXPECT_NE(report.find("Scanning: " + driveA + "\r\nScanning: " + driveB + "\r\n"),
            std::string::npos);
  EXPECT_NE(report.find("Folders   : 1\r\n"), std::string::npos);  // two drives, no subfolders

  testing::ClearFakeEngineLog();
  recorder_.onEvents = [] { RequestStop(); };
  StartScanReports();
  ScanAllTargets();
  EXPECT_EQ(Scanned(), std::vector<std::string>{driveA + "a1"});
  EXPECT_EQ(testing::ReadFile(ReportsPath("REPORT.TXT")).find("Scanning: " + driveB),
            std::string::npos);
}

TEST_F(FolderWalk, ACustomScanWalksTheCustomPathAsDriveOne) {
  UseAllFilesPattern();
  WriteFile(root_ + "c1", "");
  State().settings.ScanAllFixedDrives = False16;
  State().fixedDrives.roots = {"/never/"};
  State().customScanPath = root_;
  StartScanReports();
  ScanAllTargets();
  EXPECT_EQ(Scanned(), std::vector<std::string>{root_ + "c1"});
  EXPECT_EQ(recorder_.CallsStartingWith("Label19="), std::vector<std::string>{"Label19=1"});
}

}  // namespace
}  // namespace kestrelon
