// The seven branches of the dispatch and the drag-scan twin, with the fake engine reporting
// the kinds and unpack results written into the fixture files.
#include "app/core/scan_dispatch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "app/core/folder_walk.h"
#include "app/core/program_state.h"
#include "app/core/reports.h"
#include "platform/program_files.h"
#include "platform/program_folder.h"
#include "scan_test_support.h"

namespace kestrelon {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::WriteFile;

class ScanDispatch : public ::testing::Test {
 protected:
  // The engine log is cleared as the last step, so the log that a test body asserts on holds only
  // the calls that body caused.
  void SetUp() override {
    program_ = testing::UseScratchProgramFolder(FAKE_ENGINE_LIBRARY);
    testing::ResetProgramState();
    recorder_.Install();
    folder_ = testing::FreshTestFolder("files");
    // Every HTML report gets its header before the test, which is why the tests search the HTML
    // reports with `find` while they compare the TXT reports whole.
    for (HtmlReport report : AllHtmlReports) WriteHtmlReportHeader(report);
    OpenScanReport();
    testing::ClearFakeEngineLog();
  }
  void TearDown() override { ResetServices(); }

  std::string Report(const char* name) const { return ReadFile(ReportsPath(name)); }
  // Counts overlapping hits, because each search restarts one character after the last hit:
  // Count("aaa", "aa") is 2. The tests use it on the engine log to count "scan " and "unpack "
  // lines.
  int Count(const std::string& text, const std::string& part) const {
    int n = 0;
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
    return n;
  }

  std::string program_;
  std::string folder_;
  testing::Recorder recorder_;
};

// The engine log shows a type query and then exactly one scan, the scan's 4 comes back unchanged,
// and no seam is touched.
TEST_F(ScanDispatch, APlainFileGoesStraightToTheEngine) {
  WriteFile(folder_ + "plain.exe", "FAKE virus=4");
  EXPECT_EQ(ScanFileByType(testing::OpenedFile(folder_ + "plain.exe").Subject()), 4);
  EXPECT_EQ(testing::FakeEngineLog(),
            "type " + folder_ + "plain.exe\nscan " + folder_ + "plain.exe\n");
  EXPECT_TRUE(recorder_.calls.empty());
}

// kind=1 takes the UPX branch. The log order is type, unpack into INFECTED/UNPACK.$$$, a scan of
// that image, then a scan of the original, and both are clean, so the result is 0. Afterwards the
// image is gone, the packing is counted and reported, one sound is played, and the panel ends on
// picScan.
TEST_F(ScanDispatch, ACleanUpxFileIsScannedUnpackedAndThenAsItself) {
  WriteFile(folder_ + "p.exe", "FAKE kind=1 unpack=0 inner=0");
  EXPECT_EQ(ScanFileByType(testing::OpenedFile(folder_ + "p.exe").Subject()), 0);
  const std::string unpack = program_ + "INFECTED/UNPACK.$$$";
  EXPECT_EQ(testing::FakeEngineLog(), "type " + folder_ + "p.exe\nunpack " + folder_ + "p.exe " +
                                          unpack + "\nscan " + unpack + "\nscan " + folder_ +
                                          "p.exe\n");
  EXPECT_FALSE(Exists(unpack));
  EXPECT_EQ(State().counters.PackedCount, 1);
  EXPECT_EQ(State().virusDialog.PackerText, "UPX Runtime Packer");
  EXPECT_EQ(Report("PACKED.TXT"),
            "[UPX-Packed] " + folder_ + "p.exe ---> [KES-Static-Decrunch-OK]\r\n");
  EXPECT_NE(Report("RUNPACK.HTML").find("UPX Runtime packed:</font> " + folder_ + "p.exe<br>"),
            std::string::npos);
  EXPECT_EQ(recorder_.CallsStartingWith("sound"), std::vector<std::string>{"sound 201/0"});
  EXPECT_EQ(recorder_.labels[PanelLabel::RuntimePacked], "1");
  EXPECT_EQ(recorder_.calls.back(), "show picScan");
  EXPECT_FALSE(Exists(ReportsPath("WARNINGS.TXT")));
}

// The image's 9 is returned at once: only one "scan " line appears, so the original is not scanned
// as well.
TEST_F(ScanDispatch, AVirusInTheUnpackedImageEndsTheBranchUnderThePackedName) {
  WriteFile(folder_ + "p.exe", "FAKE kind=1 inner=9");
  EXPECT_EQ(ScanFileByType(testing::OpenedFile(folder_ + "p.exe").Subject()), 9);
  EXPECT_EQ(Count(testing::FakeEngineLog(), "scan "), 1);
  EXPECT_EQ(recorder_.calls.back(), "show picScan");
}

// unpack=20 makes this unpack fail. The failure becomes one warning in the counter, the panel
// label and both warning reports, PACKED.TXT marks it FAILED, and the packed file's own scan still
// decides the result (2).
TEST_F(ScanDispatch, AFailedUnpackIsAWarningAndThePackedFileIsStillScanned) {
  WriteFile(folder_ + "bad.exe", "FAKE kind=1 unpack=20 virus=2");
  EXPECT_EQ(ScanFileByType(testing::OpenedFile(folder_ + "bad.exe").Subject()), 2);
  const std::string path = folder_ + "bad.exe";
  EXPECT_EQ(State().counters.WarningCount, 1);
  EXPECT_EQ(recorder_.labels[PanelLabel::Warnings], "1");
  EXPECT_EQ(Report("WARNINGS.TXT"),
            "WARNING: Suspicious UPX-Archiv: " + path + "\r\n(see PACKER.TXT for details.)\r\n");
  EXPECT_EQ(Report("PACKED.TXT"), "---------------------------- \r\n*** WARNING *** [UPX-Packed] " +
                                      path + " ---> [KES-Static-Decrunch-FAILED]\r\n");
  EXPECT_NE(Report("WARNINGS.HTML").find("UPX-File is patched:</font> " + path + "<br>"),
            std::string::npos);
  EXPECT_FALSE(Exists(program_ + "INFECTED/UNPACK.$$$"));
}

// A stale UNPACK.$$$ from an earlier run must be gone before the unpack, so that it raises no
// warning; afterwards it does not exist.
TEST_F(ScanDispatch, ALeftoverUnpackFileIsRemovedFirstSoNoFalseWarningArises) {
  WriteFile(program_ + "INFECTED/UNPACK.$$$", "left over");
  WriteFile(folder_ + "p.exe", "FAKE kind=1");
  ScanFileByType(testing::OpenedFile(folder_ + "p.exe").Subject());
  EXPECT_EQ(State().counters.WarningCount, 0);
  EXPECT_FALSE(Exists(program_ + "INFECTED/UNPACK.$$$"));
}

// With UpxDecode 0 there is no unpack call, no packed count and no seam call, yet PackerText still
// names UPX, and the single scan's 5 is the result.
TEST_F(ScanDispatch, WithUpxDecodeOffAUpxFileIsOnePlainScanThatStillNamesUpx) {
  State().settings.UpxDecode = 0;
  WriteFile(folder_ + "p.exe", "FAKE kind=1 virus=5");
  EXPECT_EQ(ScanFileByType(testing::OpenedFile(folder_ + "p.exe").Subject()), 5);
  EXPECT_EQ(State().counters.PackedCount, 0);
  EXPECT_EQ(State().virusDialog.PackerText, "UPX Runtime Packer");
  EXPECT_EQ(Count(testing::FakeEngineLog(), "unpack "), 0);
  EXPECT_TRUE(recorder_.calls.empty());
}

// kind=2 is handed to the archive scanner, which sees ArchiveScanActive set during the call; the
// flag is clear again afterwards. The engine never scans the zip itself, so virus=3 is not seen
// and the result is 0. The panel ends by clearing the archive-progress label ("Label34=").
TEST_F(ScanDispatch, AZipArchiveGoesToTheArchiveScannerAndIsNotScannedItself) {
  WriteFile(folder_ + "a.zip", "FAKE kind=2 virus=3");
  recorder_.onArchive = [](const ScanSubject&) {
    EXPECT_TRUE(State().flags.ArchiveScanActive);
    return true;
  };
  EXPECT_EQ(ScanFileByType(testing::OpenedFile(folder_ + "a.zip").Subject()), 0);
  EXPECT_EQ(recorder_.archives, std::vector<std::string>{folder_ + "a.zip"});
  EXPECT_FALSE(State().flags.ArchiveScanActive);
  EXPECT_EQ(State().counters.ArchiveCount, 1);
  EXPECT_EQ(Count(testing::FakeEngineLog(), "scan "), 0);
  EXPECT_NE(Report("ARCHPACK.HTML").find("ZIP Archive packed:</font> " + folder_ + "a.zip<br>"),
            std::string::npos);
  EXPECT_EQ(recorder_.labels[PanelLabel::Archives], "1");
  EXPECT_EQ(recorder_.labels[PanelLabel::ArchiveProgress], "");
  EXPECT_EQ(recorder_.calls.back(), "Label34=");
}

// An exception that ends an archive's scan half-way (a handler's guard stops it) leaves no flag
// set behind: the next archive is opened, not taken for one inside an archive.
TEST_F(ScanDispatch, AnArchiveScanEndedByAnExceptionLeavesTheArchiveFlagClear) {
  WriteFile(folder_ + "a.zip", "FAKE kind=2");
  // The hook throws from inside the archive scan. The same throw is run through both entry points
  // below.
  recorder_.onArchive = [](const ScanSubject&) -> bool { throw std::runtime_error("half-way"); };
  // The unary + turns each captureless lambda into a plain function pointer, so both share one
  // type and the braced list can be deduced as one initializer_list.
  for (const auto& scan : {+[](const ScanSubject& file) { return ScanFileByType(file); },
                           +[](const ScanSubject& file) { return DragScanFile(file); }}) {
    EXPECT_THROW(scan(testing::OpenedFile(folder_ + "a.zip").Subject()), std::runtime_error);
    EXPECT_FALSE(State().flags.ArchiveScanActive);
  }
  // Both passes reached the archive scanner, so the second archive was opened and not taken for
  // one nested in the first.
  EXPECT_EQ(recorder_.archives.size(), 2u);
}

TEST_F(ScanDispatch, AnArchiveInsideAnArchiveIsScannedAsAPlainFile) {
  WriteFile(folder_ + "inner.zip", "FAKE kind=2 virus=3");
  // Setting the flag by hand stands for being inside an archive's scan; the inner zip is then
  // scanned by the engine (3), the archive scanner is not called, and ArchiveCount still rises.
  State().flags.ArchiveScanActive = true;
  EXPECT_EQ(ScanFileByType(testing::OpenedFile(folder_ + "inner.zip").Subject()), 3);
  EXPECT_TRUE(recorder_.archives.empty());
  EXPECT_EQ(State().counters.ArchiveCount, 1);
}

TEST_F(ScanDispatch, WithTheUnarchiverOffAZipIsSkippedButTheWalkStillCountsIt) {
  // UseUnarchiver 0, driven through a folder walk with only *.ZIP matched: the file is counted,
  // but it is neither archived nor scanned, so its virus=3 never reaches InfectionCount.
  State().settings.UseUnarchiver = 0;
  State().scanPatterns.patterns = {"*.ZIP"};
  WriteFile(folder_ + "a.zip", "FAKE kind=2 virus=3");
  ScanPath(folder_);
  EXPECT_EQ(State().counters.ArchiveCount, 0);
  EXPECT_EQ(State().counters.FileCount, 1);
  EXPECT_EQ(State().counters.InfectionCount, 0);
  EXPECT_TRUE(recorder_.archives.empty());
}

TEST_F(ScanDispatch, TheOtherRuntimePackersAreNamedCountedAndScannedUnchanged) {
  struct Case {
    int kind;
    const char* packer;
    const char* label;
    const char* secondPass;
  };
  // Kinds 3 to 6 go through the same steps on the panel: packer label, packed-count label, picture
  // swap, sound, a second-pass label between two event pumps, then the labels cleared and the
  // pictures swapped back. The count label shows the running total, so kind 3 gives "Label30=1"
  // and kind 6 gives "Label30=4".
  for (const Case& c :
       {Case{3, "PECompact Runtime Packer", "PECompact Runtime packed:", "2nd PEC Scan Progress"},
        Case{4, "PCShrink Runtime Packer", "PEShrink Runtime packed:", "2nd PCS Scan Progress"},
        Case{5, "BitArts Runtime Packer", "BitArts Runtime packed:", "2nd BitArts Scan Progress"},
        Case{6, "Shrinker Runtime Packer",
             "Shrinker Runtime packed:", "2nd Shrinker Scan Progress"}}) {
    SCOPED_TRACE(c.kind);
    // Only `calls` is cleared between cases, so each sequence is compared on its own while the
    // packed counter keeps growing to 4.
    recorder_.calls.clear();
    const std::string name = "k" + std::to_string(c.kind) + ".exe";
    WriteFile(folder_ + name, "FAKE virus=1 kind=" + std::to_string(c.kind));
    EXPECT_EQ(ScanFileByType(testing::OpenedFile(folder_ + name).Subject()), 1);
    EXPECT_EQ(State().virusDialog.PackerText, c.packer);
    EXPECT_EQ(recorder_.calls,
              (std::vector<std::string>{"Label26=" + std::string(c.packer),
                                        "Label30=" + std::to_string(c.kind - 2), "hide picScan",
                                        "show picRuntime", "sound 201/0", "events",
                                        "Label26=" + std::string(c.secondPass), "events",
                                        "Label26=", "hide picRuntime", "show picScan"}));
    EXPECT_NE(Report("RUNPACK.HTML").find(std::string(c.label) + "</font> " + folder_ + name),
              std::string::npos);
  }
  EXPECT_EQ(State().counters.PackedCount, 4);
}

TEST_F(ScanDispatch, AnUnknownKindIsAnErrorMessageAndClean) {
  // kind=7 lies outside the handled kinds. It shows a message titled Kestrelon, nothing is
  // scanned, and the result is 0 despite virus=1.
  WriteFile(folder_ + "odd", "FAKE kind=7 virus=1");
  EXPECT_EQ(ScanFileByType(testing::OpenedFile(folder_ + "odd").Subject()), 0);
  EXPECT_EQ(recorder_.messages, std::vector<std::string>{"Kestrelon|Case File Type Error !"});
  EXPECT_EQ(Count(testing::FakeEngineLog(), "scan "), 0);
}

// DragScanFile returns the same results as the dispatch for a UPX image hit, a failed unpack, an
// archive and a PECompact file. It touches no counter, report, label or unpack leftover, but plays
// the 201/0 sound three times.
TEST_F(ScanDispatch, TheDragTwinMakesTheSameDecisionsWithoutCountersOrReports) {
  WriteFile(folder_ + "p.exe", "FAKE kind=1 inner=6");
  WriteFile(folder_ + "bad.exe", "FAKE kind=1 unpack=20 virus=2");
  WriteFile(folder_ + "a.zip", "FAKE kind=2 virus=3");
  WriteFile(folder_ + "pec.exe", "FAKE kind=3 virus=4");
  // Unlike ScanFileByType, the drag path calls the archive scanner for a zip even with the
  // unarchiver off.
  State().settings.UseUnarchiver = 0;  // a dropped archive is opened all the same
  EXPECT_EQ(DragScanFile(folder_ + "p.exe"), 6);
  EXPECT_EQ(DragScanFile(folder_ + "bad.exe"), 2);
  EXPECT_EQ(DragScanFile(folder_ + "a.zip"), 0);
  EXPECT_EQ(DragScanFile(folder_ + "pec.exe"), 4);
  EXPECT_EQ(State().virusDialog.PackerText, "PECompact Runtime Packer");
  EXPECT_EQ(recorder_.archives, std::vector<std::string>{folder_ + "a.zip"});
  const auto& c = State().counters;
  // The four counters are checked together as one sum.
  EXPECT_EQ(c.PackedCount + c.WarningCount + c.ArchiveCount + c.FileCount, 0);
  EXPECT_FALSE(Exists(ReportsPath("PACKED.TXT")));
  EXPECT_FALSE(Exists(ReportsPath("WARNINGS.TXT")));
  EXPECT_FALSE(Exists(program_ + "INFECTED/UNPACK.$$$"));
  EXPECT_EQ(recorder_.CallsStartingWith("Label").size(), 0u);
  EXPECT_EQ(recorder_.CallsStartingWith("sound 201/0").size(), 3u);
}

// A packed file that cannot be unpacked for a reason that is not its own: no "patched" or
// "suspicious" finding about the user's file, a warning that says why, nothing written outside
// the program folder, and the packed file itself is still scanned.
struct UnpackCase {
  const char* label;
  // Prepares the program folder; `outside` is a folder beside it that must stay as it is.
  std::function<void(const std::string& program, const std::string& outside)> prepare;
  // The text written into the packed file p.exe, which tells the fake engine how to behave.
  std::string fixture;
  // The expected reason, which the reports show in parentheses after the path.
  std::string why;
  // Whether the engine log must show exactly one unpack call; the two INFECTED cases fail before
  // any unpack is tried.
  bool unpackTried;
  bool imageScanned = false;  // the engine was asked to scan the unpacked image
};

// The first two rows make INFECTED unusable before any unpack: a link to an outside folder, or a
// plain file. The other three let the unpack run and fail at writing (ENOSPC), at opening the
// image, or at reading it. Only in the last row does the engine scan the image; its 9 must not win
// over the packed file's 2. The reason texts end in the standard strerror wording of each errno.
const UnpackCase UnpackCases[] = {
    {"QuarantineFolderIsALink",
     [](const std::string& program, const std::string& outside) {
       // This deletes the real INFECTED folder that UseScratchProgramFolder made, so a link
       // pointing at `outside` can take its place.
       std::filesystem::remove_all(program + "INFECTED");
       std::filesystem::create_symlink(outside, program + "INFECTED");
     },
     "FAKE kind=1 inner=9 virus=2", "not unpacked, INFECTED in the program folder is not a folder",
     false},
    {"QuarantineFolderIsAFile",
     [](const std::string& program, const std::string&) {
       std::filesystem::remove_all(program + "INFECTED");
       WriteFile(program + "INFECTED", "a file");
     },
     "FAKE kind=1 inner=9 virus=2", "not unpacked, INFECTED in the program folder is not a folder",
     false},
    {"DiskFull", [](const std::string&, const std::string&) {},
     "FAKE kind=1 unpack=20 outputerror=" + std::to_string(ENOSPC) + " virus=2",
     "the unpacked file could not be written into INFECTED: No space left on device", true},
    // Unpacked, but its image is not there to be scanned: not "Decrunch-OK", nor clean.
    {"UnpackedImageCannotBeOpened", [](const std::string&, const std::string&) {},
     "FAKE kind=1 noimage=1 virus=2",
     "the unpacked file could not be opened: No such file or directory", true},
    {"UnpackedImageCannotBeRead", [](const std::string&, const std::string&) {},
     "FAKE kind=1 inner=9 innernotread=5 virus=2",
     "the unpacked file could not be read: Input/output error", true, true},
};

class UnpackNotPossible : public ScanDispatch, public ::testing::WithParamInterface<UnpackCase> {
 protected:
  // The `error_code` overload swallows errors. `remove` deletes a link itself and not its target,
  // a plain file, or an empty folder, and it refuses a folder that is not empty.
  void TearDown() override {
    ScanDispatch::TearDown();
    std::error_code ignored;
    std::filesystem::remove(program_ + "INFECTED", ignored);  // a link or a file (or empty)
  }
};

TEST_P(UnpackNotPossible, IsAWarningThatSaysWhyAndThePackedFileIsStillScanned) {
  const UnpackCase& c = GetParam();
  const std::string outside = testing::FreshTestFolder("outside");
  c.prepare(program_, outside);
  const std::string path = folder_ + "p.exe";
  WriteFile(path, c.fixture);
  // The result is 2 in every row: the packed file's own scan, never the image's 9.
  EXPECT_EQ(ScanFileByType(testing::OpenedFile(folder_ + "p.exe").Subject()), 2);
  const std::string why = "(" + c.why + ")";
  EXPECT_EQ(State().counters.WarningCount, 1);
  EXPECT_EQ(recorder_.labels[PanelLabel::Warnings], "1");
  EXPECT_EQ(Report("WARNINGS.TXT"),
            "WARNING: UPX-File not unpacked: " + path + "\r\n" + why + "\r\n");
  EXPECT_EQ(Report("PACKED.TXT"), "---------------------------- \r\n*** WARNING *** [UPX-Packed] " +
                                      path + " ---> [KES-Static-Decrunch-FAILED] " + why + "\r\n");
  const std::string warnings = Report("WARNINGS.HTML");
  EXPECT_NE(warnings.find("UPX-File not unpacked:</font> " + path + " " + why + "<br>"),
            std::string::npos)
      << warnings;
  // The finding must not call the user's file patched.
  EXPECT_EQ(warnings.find("patched"), std::string::npos);
  EXPECT_EQ(Count(testing::FakeEngineLog(), "unpack "), c.unpackTried ? 1 : 0);
  // A scan of any path under the program folder can only be a scan of the unpacked image.
  EXPECT_EQ(testing::FakeEngineLog().find("scan " + program_) != std::string::npos, c.imageScanned);
  // Nothing may have been written through a link into the outside folder.
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  EXPECT_FALSE(Exists(program_ + "INFECTED/UNPACK.$$$"));

  // The drop twin scans the packed file alike, and leaves nothing behind.
  EXPECT_EQ(DragScanFile(path), 2);
  EXPECT_TRUE(std::filesystem::is_empty(outside));
}

// Each instance is named by its row's label.
INSTANTIATE_TEST_SUITE_P(Table, UnpackNotPossible, ::testing::ValuesIn(UnpackCases),
                         [](const auto& row) { return std::string(row.param.label); });

}  // namespace
}  // namespace kestrelon
