// The scan pipeline with the real engine library and a pattern file made by kestrelon-mkdat:
// start-up, plain findings, the UPX branch with packed files from the forge, a file the probe
// takes for UPX that does not unpack, and the ZIP branch's hand-over.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/core/engine.h"
#include "app/core/file_bytes.h"
#include "app/core/file_types.h"
#include "app/core/program_state.h"
#include "app/core/reports.h"
#include "app/core/scan_dispatch.h"
#include "app/core/scan_run.h"
#include "platform/program_files.h"
#include "scan_test_support.h"
#include "tests/forge/pe_forge.h"

namespace kestrelon {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// The marker that imports_program.exe carries in its read-only data
// ("KESTRELON-PE-ROAD-SIGNATURE:012345678901"), as a pattern body.
const std::string RoadSignatureHex =
    "4B45535452454C4F4E2D50452D524F41442D5349474E41545552453A303132333435363738393031";
const std::string Eicar = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

// A PE header whose first section is named like a packed one, and nothing behind it.
std::string FakeUpxHeader() {
  std::string file(0x80 + 4 + 20 + 224 + 40, '\0');
  file[0] = 'M';
  file[1] = 'Z';
  file[0x3C] = '\x80';
  file.replace(0x80, 4, std::string("PE\0\0", 4));
  file.replace(0x80 + 4 + 20 + 224, 4, "UPX0");
  return file;
}

std::optional<std::string> Original(const std::string& name) {
  return ReadWholeFile(std::string(PE_ORIGINALS_DIR) + "/" + name);
}

std::string Packed(const std::string& original) {
  const forge::Bytes bytes(original.begin(), original.end());
  const forge::Bytes packed = forge::packPe(bytes).file;
  return std::string(packed.begin(), packed.end());
}

// The program folder's KESTRELON.DAT made by kestrelon-mkdat from a list of records.
bool MakePatternFile(const std::string& program, const std::string& records) {
  const std::string list = program + "patterns.txt";
  WriteFile(list, records);
  const std::string command = "'" + std::string(KESTRELON_PROGRAM_FOLDER) + "/kestrelon-mkdat' '" +
                              program + files::PatternFile + "' < '" + list + "'";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class RealEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = testing::UseScratchProgramFolder(REAL_ENGINE_LIBRARY);
    // The library reads the pattern file when it is loaded, so it is made before the first call.
    static const bool made = [&] {
      const std::string defaults =
          ReadFile(std::string(KESTRELON_SOURCE_DIR) + "/resources/patterns.txt");
      return MakePatternFile(program_, defaults + "PE-Road-Test\t" + RoadSignatureHex + "\n");
    }();
    ASSERT_TRUE(made);
    testing::ResetProgramState();
    recorder_.Install();
  }
  void TearDown() override { ResetServices(); }
  std::string program_;
  testing::Recorder recorder_;
};

TEST_F(RealEngine, StartUpFindsTheSignatureAndTheVersions) {
  ASSERT_TRUE(InitEngine());
  EXPECT_TRUE(recorder_.messages.empty()) << recorder_.messages.front();
  EXPECT_EQ(State().engineVersionText, VersionText(EngineVersion(), "1.0.5"));
  EXPECT_EQ(State().patternVersionText, VersionText(PatternVersion(), "1.0.0"));
  EXPECT_EQ(VirusName(1), "EICAR-Test-File");
  EXPECT_EQ(VirusName(0), "");
}

TEST_F(RealEngine, AWholeScanCountsReportsAndLogsEachBranch) {
  ASSERT_TRUE(InitEngine());
  const std::string root = testing::FreshTestFolder("tree");
  WriteFile(root + "eicar.com", Eicar);
  WriteFile(root + "docs/marked.doc", "some text KESTRELON-TEST-SIGNATURE-1 more text");
  WriteFile(root + "docs/clean.txt", "nothing to see");
  WriteFile(root + "bin/patched.exe", FakeUpxHeader());
  WriteFile(root + "archive.zip", std::string("PK\3\4", 4) + std::string(40, '\0'));
  const auto infectedOriginal = Original("imports_program.exe");
  const auto cleanOriginal = Original("small_program.exe");
  const bool havePe = infectedOriginal && cleanOriginal;
  if (havePe) {
    WriteFile(root + "bin/packed.exe", Packed(*infectedOriginal));
    WriteFile(root + "bin/packed-clean.exe", Packed(*cleanOriginal));
  }

  UseAllFilesPattern();
  State().settings.ScanAllFixedDrives = False16;
  State().customScanPath = root;
  StartScanReports();
  ScanAllTargets();
  FinishScanReports();

  const auto& c = State().counters;
  EXPECT_EQ(c.FileCount, havePe ? 7 : 5);
  EXPECT_EQ(c.FolderCount, 2);
  EXPECT_EQ(c.ArchiveCount, 1);
  EXPECT_EQ(c.WarningCount, 1);
  EXPECT_EQ(c.PackedCount, havePe ? 3 : 1);
  EXPECT_EQ(c.InfectionCount, havePe ? 3 : 2);
  EXPECT_EQ(recorder_.archives, std::vector<std::string>{root + "archive.zip"});

  const std::string report = ReadFile(ReportsPath(files::ReportText));
  EXPECT_NE(report.find("Scanning: " + root + "\r\n"), std::string::npos);
  EXPECT_NE(report.find("Infected: " + root + "eicar.com -> EICAR-Test-File\r\n"),
            std::string::npos);
  EXPECT_NE(report.find("Infected: " + root + "docs/marked.doc -> Kestrelon-Test-1\r\n"),
            std::string::npos);
  const std::string packed = ReadFile(ReportsPath(files::PackedLog));
  EXPECT_NE(packed.find("*** WARNING *** [UPX-Packed] " + root +
                        "bin/patched.exe ---> [KES-Static-Decrunch-FAILED]\r\n"),
            std::string::npos);
  if (havePe) {
    EXPECT_NE(report.find("Infected: " + root + "bin/packed.exe -> PE-Road-Test\r\n"),
              std::string::npos);
    EXPECT_NE(packed.find("[UPX-Packed] " + root +
                          "bin/packed-clean.exe ---> [KES-Static-Decrunch-OK]\r\n"),
              std::string::npos);
  }
  EXPECT_FALSE(testing::Exists(program_ + "INFECTED/UNPACK.$$$"));
  const std::string kvt = ReadFile(program_ + files::VirusStatisticFile);
  EXPECT_EQ(kvt.substr(0, 5), havePe ? " 3 \r\n" : " 2 \r\n");
  // Without the originals the packed branch went unchecked: that shows as a skip, not a pass.
  if (!havePe)
    GTEST_SKIP() << "no PE original could be built here: the packed PE files were left out";
}

// The disk fills up while a packed file is unpacked: that is no fault of the file's, so it is
// not called patched or suspicious; the warning says why it was not unpacked.
TEST_F(RealEngine, AFullDiskWhileUnpackingIsNoFindingAboutTheFile) {
  ASSERT_TRUE(InitEngine());
  const auto original = Original("imports_program.exe");
  if (!original) GTEST_SKIP() << "no PE original could be built here";
  const std::string root = testing::FreshTestFolder("full");
  WriteFile(root + "packed.exe", Packed(*original));
  StartScanReports();
  int16_t found = -1;
  {
    const testing::FileSizeLimit fullDisk(8192);  // the reports fit, the unpacked image not
    found = ScanFileByType(testing::OpenedFile(root + "packed.exe").Subject());
  }
  EXPECT_EQ(found, 0);  // its packed bytes hide the marker
  EXPECT_EQ(State().counters.WarningCount, 1);
  const std::string why = "(the unpacked file could not be written into INFECTED: File too large)";
  EXPECT_EQ(ReadFile(ReportsPath(files::WarningsLog)),
            "WARNING: UPX-File not unpacked: " + root + "packed.exe\r\n" + why + "\r\n");
  EXPECT_EQ(ReadFile(ReportsPath(files::WarningsHtml)).find("patched"), std::string::npos);
  EXPECT_FALSE(testing::Exists(program_ + "INFECTED/UNPACK.$$$"));
}

struct PatternFileCase {
  const char* label;
  const char* records;
  bool noSignatures;
};

// In a process of its own (the library reads its pattern file once per process): the start-up
// with the given pattern file, then a scan; exits 0 when both tell what they should.
[[noreturn]] void StartAndScanWith(const PatternFileCase& c) {
  const std::string program = testing::UseScratchProgramFolder(REAL_ENGINE_LIBRARY);
  testing::ResetProgramState();
  testing::Recorder recorder;
  recorder.Install();
  bool told = false;
  if (MakePatternFile(program, c.records) && InitEngine()) {
    StartScanReports();
    FinishScanReports();
    const bool said =
        ReadFile(ReportsPath(files::ReportText)).find(NoSignaturesLine) != std::string::npos &&
        ReadFile(ReportsPath(files::WarningsLog)).find(NoSignaturesLine) != std::string::npos;
    told = State().noSignatures == c.noSignatures && said == c.noSignatures;
    std::fprintf(stderr, "noSignatures %d, reports say so %d\n", State().noSignatures, said);
  }
  std::_Exit(told ? 0 : 1);
}

TEST(RealEnginePatternFile, AScanWithoutSignaturesSaysSo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, the library not yet loaded
  for (const PatternFileCase& c :
       {PatternFileCase{"one record", "One\t414243\n", false},
        PatternFileCase{"no record", "", true},
        PatternFileCase{"a malformed record", "Kept\t414243\nBroken\t41424\n", true}}) {
    SCOPED_TRACE(c.label);
    EXPECT_EXIT(StartAndScanWith(c), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace kestrelon
