// The report and log writers: golden files with the date and time masked, the statistic file,
// the life rules.
#include "app/core/reports.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "app/core/file_types.h"
#include "app/core/folder_walk.h"
#include "app/core/program_state.h"
#include "app/core/scan_run.h"
#include "platform/program_files.h"
#include "platform/program_folder.h"
#include "scan_test_support.h"
#include "tests/support/ordinary_user_files.h"

namespace kestrelon {
namespace {

namespace fs = std::filesystem;
using testing::Exists;
using testing::ReadFile;

// Each test gets a scratch program folder with the fake engine library and a freshly reset program
// state, so counters, settings and the report files start from nothing.
class Reports : public ::testing::Test {
 protected:
  void SetUp() override {
    // Later paths append file names straight onto this folder path, as in program_ +
    // "KESTRELON.KVT".
    program_ = testing::UseScratchProgramFolder(FAKE_ENGINE_LIBRARY);
    testing::ResetProgramState();
  }
  std::string program_;
};

// Replaces what stands between `before` and `after` (each time) by `mask`.
std::string Mask(std::string text, const std::string& before, const std::string& after,
                 const std::string& mask) {
  // The next search starts one past the current match rather than after the mask, which still
  // skips this occurrence because `before` itself is left in place.
  for (auto start = text.find(before); start != std::string::npos;
       start = text.find(before, start + 1)) {
    const auto from = start + before.size();
    // Example: in "Time: 12:00\r\n" with before "Time: " and after "\r", from is 6 and to is 11,
    // so the five characters "12:00" become "<time>".
    const auto to = text.find(after, from);
    // With no closing `after`, the rest of the text stays unmasked and later occurrences are not
    // tried.
    if (to == std::string::npos) break;
    text.replace(from, to - from, mask);
  }
  return text;
}

std::string MaskDateAndTime(std::string text) {
  text = Mask(text, "Date: ", "\r", "<date>");
  text = Mask(text, "Time: ", "\r", "<time>");
  // The order matters: this call turns "Scan Report (X at Y)" into "Scan Report (<date> at Y)",
  // and only then does the next call's `before` string match.
  text = Mask(text, "Scan Report (", " at ", "<date>");
  return Mask(text, "Scan Report (<date> at ", ")", "<time>");
}

// The scan and type lines in the expected text come from the settings and scan type as
// ResetProgramState leaves them.
TEST_F(Reports, AScanOfOneFolderWithTwoCleanFilesGivesTheGoldenReportText) {
  State().engineVersionText = "0.8.8";
  State().patternVersionText = "1.2.3";
  State().counters.FileCount = 2;
  // The report is built in call order: the header when the report is opened, then each logged
  // line, then the summary block appended at the end, all with CRLF line ends.
  OpenScanReport();
  LogReportLine("Scanning: /data/");
  WriteScanSummary();
  EXPECT_EQ(MaskDateAndTime(ReadFile(ReportsPath("REPORT.TXT"))),
            "Kestrelon Scan Report File\r\n"
            "-------------------------\r\n"
            "Interface Version: 1.0.8\r\n"
            "Engine    Version: 0.8.8\r\n"
            "Pattern   Version: 1.2.3\r\n"
            "-------------------------\r\n"
            "Date: <date>\r\n"
            "Time: <time>\r\n"
            "Scan: all fixed hard disks (recommended)\r\n"
            "Type: Comprehensive file scanning\r\n"
            " --------------------------\r\n"
            "Scanning: /data/\r\n"
            "\r\n"
            "Folders   : 1\r\n"
            "Files     : 2\r\n"
            "Packed    : 0\r\n"
            "Archives  : 0\r\n"
            "-----------------------------\r\n"
            "Infections: 0 infections found.\r\n"
            "Warnings  : 0 warnings found.\r\n"
            "-----------------------------\r\n"
            "\r\n"
            "Have a nice day and thanks for using Kestrelon Antivirus.\r\n"
            "---\r\n"
            "Website: http://kestrelon.example.org/support/visit.php\r\n"
            "Contact: support@kestrelon.example.org\r\n");
}

TEST_F(Reports, TheHeaderNamesTheScanAndItsType) {
  struct Case {
    int16_t allDrives;
    ScanType type;
    const char* scanLine;
    const char* typeLine;
  };
  // Each case reopens the report, so the file read below holds only that case's header.
  for (const Case& c :
       {Case{True16, ScanType::Default, "Scan: all fixed hard disks (recommended)",
             "Type: Comprehensive file scanning"},
        Case{False16, ScanType::Custom, "Scan: single drive scan", "Type: Custom user file types"},
        Case{True16, ScanType::Full, "Scan: all fixed hard disks (recommended)",
             "Type: Full System Scan (*.*)"}}) {
    State().settings.ScanAllFixedDrives = c.allDrives;
    State().scanType = c.type;
    OpenScanReport();
    const std::string text = ReadFile(ReportsPath("REPORT.TXT"));
    // Each line is searched with CRLF on both sides, so it must match a whole line and not part of
    // a longer one.
    EXPECT_NE(text.find(std::string("\r\n") + c.scanLine + "\r\n"), std::string::npos);
    EXPECT_NE(text.find(std::string("\r\n") + c.typeLine + "\r\n"), std::string::npos);
  }
}

TEST_F(Reports, TheHtmlReportsShareTheirLayoutAndEscapeTheirLines) {
  // A WarningCount of -1 shows the sign place: the footer reads ": -1 " where a positive count
  // reads ":  1 ".
  State().counters = {.FolderCount = 0,
                      .FileCount = 2,
                      .PackedCount = 1,
                      .ArchiveCount = 0,
                      .InfectionCount = 1,
                      .WarningCount = -1};
  WriteHtmlReportHeader(HtmlReport::Report);
  // In both the name and the path, '<', '>', '&' and '"' must come out as entities; in the main
  // report the name is also coloured red.
  WriteHtmlReportLine(HtmlReport::Report, "Evil<1>", "/tmp/a&b \"c\".exe");
  WriteHtmlReportFooter(HtmlReport::Report);
  EXPECT_EQ(MaskDateAndTime(ReadFile(ReportsPath("REPORT.HTML"))),
            "<html>\r\n<head>\r\n<title>Kestrelon AntiVirus Scan Report</title>\r\n</head>\r\n"
            "<body>\r\n<FONT SIZE=\"+4\"><b>\r\n<center>Kestrelon AntiVirus TRZ</center>\r\n"
            "</b></FONT>\r\n"
            "<center><b>Interface Version:</b> 1.0.8 <b>Engine Version:</b> 1.0.5 "
            "<b>Pattern Version:</b> 1.0.0</center><hr><FONT SIZE=\"+2\"><b>\r\n"
            "<center>Scan Report (<date> at <time>)</center>\r\n"
            "</b></FONT><hr>\r\n"
            "<font style=\"color:#ff0000;font-weight:bold\">Evil&lt;1&gt;</font> "
            "/tmp/a&amp;b &quot;c&quot;.exe<br>\r\n"
            "<hr><FONT FACE=\"Fixedsys\">\r\n"
            "Scanned Folders&nbsp;:  1 <br>\r\n"
            "Scanned Files&nbsp;&nbsp;&nbsp;:  2 <br><br>\r\n"
            "Runtime-Packed&nbsp;&nbsp;:  1 <br>\r\n"
            "Archive-Packed&nbsp;&nbsp;:  0 <br><br>\r\n"
            "Infections found:  1 <br>\r\n"
            "Warnings found&nbsp;&nbsp;: -1 <br>\r\n"
            "</FONT>\r\n"
            "</body></html>\r\n");
  struct Case {
    HtmlReport report;
    const char* file;
    const char* title;
  };
  // The three other HTML reports differ only in their title, and they print the name in bold
  // without a colour.
  for (const Case& c :
       {Case{HtmlReport::Runpack, "RUNPACK.HTML", "Kestrelon AntiVirus Scan runtime packed files"},
        Case{HtmlReport::Archpack, "ARCHPACK.HTML", "Kestrelon AntiVirus Scan archiv packed files"},
        Case{HtmlReport::Warnings, "WARNINGS.HTML", "Kestrelon AntiVirus Scan warnings"}}) {
    WriteHtmlReportHeader(c.report);
    WriteHtmlReportLine(c.report, "L:", "t");
    const std::string text = ReadFile(ReportsPath(c.file));
    EXPECT_NE(text.find(std::string("<title>") + c.title + "</title>"), std::string::npos);
    EXPECT_NE(text.find("<font style=\"font-weight:bold\">L:</font> t<br>\r\n"), std::string::npos);
  }
}

// Twelve names give a count of 10 and only V1 to V10; V11 and V12 are dropped.
TEST_F(Reports, TheStatisticFileHoldsAtMostTenNamesAfterItsCount) {
  const std::string kvt = program_ + "KESTRELON.KVT";
  for (const char* name : {"A", "B", "C"}) AddFoundVirus(name);
  SaveVirusStatistic();
  EXPECT_EQ(ReadFile(kvt), " 3 \r\nA\r\nB\r\nC\r\n");
  ResetScanCounters();
  for (int i = 1; i <= 12; ++i) AddFoundVirus("V" + std::to_string(i));
  SaveVirusStatistic();
  EXPECT_EQ(ReadFile(kvt), " 10 \r\nV1\r\nV2\r\nV3\r\nV4\r\nV5\r\nV6\r\nV7\r\nV8\r\nV9\r\nV10\r\n");
  ResetScanCounters();
  // When nothing was found, the save leaves the previous file in place, so its first five bytes
  // are still " 10 \r".
  SaveVirusStatistic();  // nothing found: the last statistic stays
  EXPECT_EQ(ReadFile(kvt).substr(0, 5), " 10 \r");
}

TEST_F(Reports, LogsFollowTheirLifeRules) {
  // Before any scan, the packed log simply accumulates lines.
  LogPackedLine("p1");
  LogPackedLine("p2");
  LogWarningLine("w");
  EXPECT_EQ(ReadFile(ReportsPath("PACKED.TXT")), "p1\r\np2\r\n");
  // Starting a scan deletes PACKED.TXT and WARNINGS.TXT and creates the five report files.
  StartScanReports();
  EXPECT_FALSE(Exists(ReportsPath("PACKED.TXT")));
  EXPECT_FALSE(Exists(ReportsPath("WARNINGS.TXT")));
  for (const char* file :
       {"REPORT.TXT", "REPORT.HTML", "RUNPACK.HTML", "ARCHPACK.HTML", "WARNINGS.HTML"})
    EXPECT_TRUE(Exists(ReportsPath(file))) << file;
  // Deleting a packed log that is already gone must not fail or report anything.
  DeletePackedLog();  // absent: nothing happens

  LogUpdateLine("u1");
  // With CreateSystemReports at 0, update lines are no longer written, so "u2" is absent.
  State().settings.CreateSystemReports = 0;
  LogUpdateLine("u2");
  EXPECT_EQ(ReadFile(ReportsPath("UPDATE.TXT")), "u1\r\n");
}

TEST_F(Reports, AStoppedScanStillGetsFootersSummaryAndStatistic) {
  StartScanReports();
  State().counters.InfectionCount = 1;
  AddFoundVirus("X");
  // After a stop request, finishing still writes the stop line ahead of the totals, closes
  // WARNINGS.HTML and saves the statistic.
  RequestStop();
  FinishScanReports();
  const std::string text = ReadFile(ReportsPath("REPORT.TXT"));
  const auto stop = text.find("Scan progress stoped. (STOP-Button pressed)\r\n");
  ASSERT_NE(stop, std::string::npos);
  EXPECT_LT(stop, text.find("Folders   : 1"));
  EXPECT_NE(ReadFile(ReportsPath("WARNINGS.HTML")).find("</body></html>"), std::string::npos);
  EXPECT_EQ(ReadFile(program_ + "KESTRELON.KVT"), " 1 \r\nX\r\n");
}

// A reports folder that cannot take the reports: the scans run all the same, nothing outside the
// program folder is written or deleted, and each scan tells the user once, and why.
struct ReportsFolderCase {
  const char* label;
  // Prepares the program folder; `outside` is a folder beside it that must stay as it is.
  std::function<void(const std::string& program, const std::string& outside)> prepare;
  std::string why;
  // When set, the scans run as an ordinary user, because root could still write into a 0555
  // folder.
  bool asOrdinaryUser = false;  // root writes into a read-only folder
  // Zero means no limit. The full-disk row uses 16 bytes, which is too little for any report
  // header.
  uint64_t fileSizeLimit = 0;   // writes past it fail, as on a full disk
};

const ReportsFolderCase ReportsFolderCases[] = {
    {"ALinkToAnotherFolder",
     [](const std::string& program, const std::string& outside) {
       fs::remove_all(program + "REPORTS");
       // REPORTS becomes a link to the outside folder, so the report writer must not follow it
       // into that folder.
       fs::create_symlink(outside, program + "REPORTS");
     },
     "it is not a folder"},
    {"AFile",
     [](const std::string& program, const std::string&) {
       fs::remove_all(program + "REPORTS");
       testing::WriteFile(program + "REPORTS", "a file");
     },
     "it is not a folder"},
    {"ReadOnlyForItsUser",
     [](const std::string& program, const std::string&) {
       // The folder is handed to the ordinary user before its mode is set, so the permission check
       // applies to the user the scans run as.
       ASSERT_TRUE(testing::OwnAsOrdinaryUser(program + "REPORTS"));
       ASSERT_EQ(chmod((program + "REPORTS").c_str(), 0555), 0);
     },
     "Permission denied", true},
    {"AReportIsAFifo",
     [](const std::string& program, const std::string&) {
       // A FIFO with no reader would block an open for writing, which is why the test arms an
       // alarm.
       ASSERT_EQ(mkfifo((program + "REPORTS/REPORT.TXT").c_str(), 0600), 0);
     },
     "one of its files is not a regular file"},
    {"OnAFullDisk", [](const std::string&, const std::string&) {}, "File too large", false, 16},
};

class UnwritableReports : public Reports, public ::testing::WithParamInterface<ReportsFolderCase> {
 protected:
  void TearDown() override {
    std::error_code ignored;
    // Given an error_code, removing a non-empty folder fails quietly and leaves it in place;
    // restoring mode 0755 afterwards lets later cleanup enter it.
    fs::remove(program_ + "REPORTS", ignored);  // a link or a file; SetUp empties a folder
    chmod((program_ + "REPORTS").c_str(), 0755);
    ResetServices();
  }
};

// Two scans' worth of report writes; the messages shown, one a line.
std::string TwoScans() {
  // This recorder replaces any other and is dropped by ResetServices before returning, so only
  // these two scans' messages are collected.
  testing::Recorder recorder;
  recorder.Install();
  for (int scan = 0; scan < 2; ++scan) {
    StartScanReports();
    LogReportLine("Scanning: /data/");
    WriteHtmlReportLine(HtmlReport::Warnings, "L:", "t");
    LogWarningLine("w");
    LogPackedLine("p");
    FinishScanReports();
  }
  std::string shown;
  for (const std::string& message : recorder.messages) shown += message + "\n";
  ResetServices();
  return shown;
}

TEST_P(UnwritableReports, EachScanSaysSoOnceAndNothingOutsideIsTouched) {
  const ReportsFolderCase& c = GetParam();
  const std::string outside = testing::FreshTestFolder("outside");
  for (const char* file : {"REPORT.TXT", "REPORT.HTML", "PACKED.TXT", "WARNINGS.TXT"})
    testing::WriteFile(outside + file, "theirs");
  c.prepare(program_, outside);
  // SIGALRM's default action ends the process, so a blocked write fails the run instead of hanging
  // it.
  alarm(60);  // a report write that waits on a FIFO ends the test here instead of never
  std::string shown;
  // At most one of the ordinary user and the size limit applies per case, and each is undone when
  // its block ends.
  if (c.asOrdinaryUser) {
    const testing::OrdinaryUserFiles asUser;
    shown = TwoScans();
  } else if (c.fileSizeLimit != 0) {
    const testing::FileSizeLimit fullDisk(c.fileSizeLimit);
    shown = TwoScans();
  } else {
    shown = TwoScans();
  }
  alarm(0);
  const std::string message = std::string("Kestrelon|") + ReportsNotWrittenMessage(c.why) + "\n";
  // Exactly one message per scan is expected, not one per failed write, and its text carries the
  // case's reason.
  EXPECT_EQ(shown, message + message);
  for (const char* file : {"REPORT.TXT", "REPORT.HTML", "PACKED.TXT", "WARNINGS.TXT"})
    EXPECT_EQ(ReadFile(outside + file), "theirs") << file;
  // The outside folder must still hold exactly its four files, with nothing added.
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 4);
}

INSTANTIATE_TEST_SUITE_P(Table, UnwritableReports, ::testing::ValuesIn(ReportsFolderCases),
                         [](const auto& row) { return std::string(row.param.label); });

TEST(NumberField, ASignPlaceBeforeAndABlankAfter) {
  // Non-negative numbers get a blank in the sign place, and every field ends with one blank: 1
  // gives " 1 " and -12 gives "-12 ".
  EXPECT_EQ(NumberField(1), " 1 ");
  EXPECT_EQ(NumberField(0), " 0 ");
  EXPECT_EQ(NumberField(-12), "-12 ");
}

}  // namespace
}  // namespace kestrelon

namespace kestrelon {
namespace {

// File names that try to forge a report line or disguise themselves: each is written into
// REPORT.TXT and shown in the labels and the virus dialog with its control characters escaped.
struct NameCase {
  const char* label;
  std::string name;   // as it stands on disk
  std::string shown;  // as the reports and labels show it
};

const NameCase NameCases[] = {
    {"LineBreaks", "x.exe -> Kestrelon-Test-1\r\nInfected: FORGED.exe",
     "x.exe -> Kestrelon-Test-1\\r\\nInfected: FORGED.exe"},
    {"TerminalEscape", "red\x1b[31m.exe", "red\\x1b[31m.exe"},
    {"TabAndDelete", "a\tb\x7f.exe", "a\\tb\\x7f.exe"},
    {"C1Control",
     "csi\xc2\x9b"
     "2J.exe",
     "csi\\u009b2J.exe"},
    {"LineSeparator", "one\xe2\x80\xa8two.exe", "one\\u2028two.exe"},
    {"RightToLeftOverride", "photo\xe2\x80\xaegpj.exe", "photo\\u202egpj.exe"},
    {"NotUtf8", "latin\xe9\xff.exe", "latin\\xe9\\xff.exe"},
    {"OverlongAndSurrogate", "s\xc0\xaf\xed\xa0\x80.exe", "s\\xc0\\xaf\\xed\\xa0\\x80.exe"},
    {"PlainUtf8StaysAsItIs", "caf\xc3\xa9 \xf0\x9f\x98\x80.exe",
     "caf\xc3\xa9 \xf0\x9f\x98\x80.exe"},
};

class ForgingName : public ::testing::TestWithParam<NameCase> {
 protected:
  void SetUp() override {
    testing::UseScratchProgramFolder(FAKE_ENGINE_LIBRARY);
    testing::ResetProgramState();
    recorder_.Install();
    root_ = testing::FreshTestFolder("names");
  }
  void TearDown() override { ResetServices(); }
  std::string root_;
  testing::Recorder recorder_;
};

TEST_P(ForgingName, IsShownEscapedInTheTextReportTheLabelsAndTheDialog) {
  const NameCase& c = GetParam();
  UseAllFilesPattern();
  // The expectations below show the fake engine reporting this content as Fake.Virus.1, so every
  // case yields one finding.
  testing::WriteFile(root_ + c.name, "FAKE virus=1");
  OpenScanReport();
  ScanPath(root_);
  const std::string report = ReadFile(ReportsPath("REPORT.TXT"));
  EXPECT_NE(report.find("\r\nInfected: " + root_ + c.shown + " -> Fake.Virus.1\r\n"),
            std::string::npos)
      << report;
  // The forged text must never begin a report line of its own.
  EXPECT_EQ(report.find("\r\nInfected: FORGED"), std::string::npos);
  // From the first finding onward, no byte below 0x20 other than CR and LF may appear, which also
  // covers the escaped path.
  const std::string body = report.substr(report.find("Infected: "));
  EXPECT_TRUE(std::none_of(body.begin(), body.end(), [](char byte) {
    return byte != '\r' && byte != '\n' && static_cast<unsigned char>(byte) < 0x20;
  }));
  // The panel label and the dialog's file name both get the escaped form, while the folder stays
  // exactly as root_ was given.
  EXPECT_EQ(recorder_.labels[PanelLabel::FileName], c.shown);
  ASSERT_EQ(recorder_.dialogs.size(), 1u);
  EXPECT_EQ(recorder_.dialogs[0].FoundFileName, c.shown);
  EXPECT_EQ(recorder_.dialogs[0].FoundFolder, root_);
}

INSTANTIATE_TEST_SUITE_P(Table, ForgingName, ::testing::ValuesIn(NameCases),
                         [](const auto& row) { return std::string(row.param.label); });

}  // namespace
}  // namespace kestrelon
