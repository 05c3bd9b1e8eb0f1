// The whole chain with the real engine library and the default KESTRELON.DAT: the probe finds
// the archive, the ZIP branch hands it to the archive scan, and the members are scanned by the
// real matcher.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/archive_scan.h"
#include "app/core/program_state.h"
#include "app/core/reports.h"
#include "app/core/scan_dispatch.h"
#include "platform/program_files.h"
#include "scan_test_support.h"
#include "tests/unzip/zip_fixture.h"

namespace kestrelon {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The engine reports this text as "EICAR-Test-File", as the expectations below check.
constexpr char Eicar[] = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

class ArchiveScanRealEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    // Gives the test a scratch program folder of its own with the engine library in it.
    program_ = testing::UseScratchProgramFolder(KESTRELON_PROGRAM_FOLDER "/libkestrelon.so");
    // The engine reads its patterns when it is bound, which happens after this copy.
    fs::copy_file(KESTRELON_PROGRAM_FOLDER "/KESTRELON.DAT", program_ + files::PatternFile,
                  fs::copy_options::overwrite_existing);
    // Starts the counters and flags from zero, so the counts checked below belong to this scan
    // alone.
    testing::ResetProgramState();
    recorder_.Install();
    // Archives that the dispatch finds are routed to the real ZIP scan.
    recorder_.onArchive = [](const ScanSubject& archive) { return ScanZipArchive(archive); };
    // Each HTML report gets its header before the scan writes lines into it.
    for (HtmlReport report : AllHtmlReports) WriteHtmlReportHeader(report);
    folder_ = testing::FreshTestFolder("real");
  }
  void TearDown() override { ResetServices(); }

  std::string program_;
  std::string folder_;
  testing::Recorder recorder_;
};

TEST_F(ArchiveScanRealEngine, MembersAreFoundReportedAndTheQuarantineFolderStaysAsItWas) {
  const std::string quarantine = program_ + files::QuarantineFolder + "/";
  // An earlier quarantine copy whose name a member of the archive also bears; it must come through
  // the scan untouched.
  testing::WriteFile(quarantine + "eicar.com.VIR", "an earlier quarantine copy");
  // Stored uncompressed, so the test signature appears as plain bytes inside inner.zip.
  testing::WriteZip(
      folder_ + "inner.zip",
      {{.name = "t2.bin", .data = "..KESTRELON-TEST-SIGNATURE-2..", .deflate = false}});
  // Five members: the counts below expect five files, two archives (outer and inner) and
  // infections in payload/eicar.com and inner.zip.
  testing::WriteZip(folder_ + "outer.zip",
                    {{.name = "docs/readme.txt", .data = "nothing to see"},
                     {.name = "payload/eicar.com", .data = Eicar},
                     {.name = "IMSCAN.DLL", .data = "KESTRELON-TEST-SIGNATURE-1"},
                     {.name = "inner.zip", .data = testing::ReadFileBytes(folder_ + "inner.zip")},
                     {.name = "eicar.com.VIR", .data = "clean"}});

  // The scan of the outer archive itself answers 0.
  EXPECT_EQ(ScanFileByType(testing::OpenedFile(folder_ + "outer.zip").Subject()), 0);

  const auto& counters = State().counters;
  EXPECT_EQ(counters.FileCount, 5);
  EXPECT_EQ(counters.ArchiveCount, 2);
  EXPECT_EQ(counters.InfectionCount, 2);
  EXPECT_THAT(State().foundViruses.names, ElementsAre("EICAR-Test-File", "Kestrelon-Test-2"));
  const std::string report = testing::ReadFile(HtmlReportPath(HtmlReport::Report));
  EXPECT_THAT(report,
              HasSubstr("EICAR-Test-File</font> " + folder_ + "outer.zip-&gt;payload/eicar.com"));
  // The nested archive's find is reported against inner.zip, since the archive page shows that
  // inner.zip is not opened.
  EXPECT_THAT(report, HasSubstr("Kestrelon-Test-2</font> " + folder_ + "outer.zip-&gt;inner.zip"));
  const std::string archpack = testing::ReadFile(HtmlReportPath(HtmlReport::Archpack));
  EXPECT_THAT(archpack, HasSubstr("ZIP Archive packed:</font> " + folder_ + "outer.zip<br>"));
  EXPECT_THAT(archpack, HasSubstr("[Scan skipped]</font> (an archive inside an archive is not "
                                  "opened) " +
                                  folder_ + "outer.zip-&gt;inner.zip<br>"));
  // The member named eicar.com.VIR did not replace the copy already in quarantine.
  EXPECT_EQ(testing::ReadFile(quarantine + "eicar.com.VIR"), "an earlier quarantine copy");
  std::vector<std::string> left;
  // Only the earlier copy may remain, so no extraction folder or partial copy is left behind in
  // INFECTED.
  for (const auto& entry : fs::directory_iterator(quarantine))
    left.push_back(entry.path().filename());
  EXPECT_THAT(left, ElementsAre("eicar.com.VIR"));
  // The archive-scan flag is cleared once the scan returns.
  EXPECT_FALSE(State().flags.ArchiveScanActive);
}

}  // namespace
}  // namespace kestrelon
