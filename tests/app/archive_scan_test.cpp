// The member-by-member archive scan against hostile archives made at run time, with a fake
// engine that answers from the members' contents ("FAKE virus=N") and the real unzip interface.
#include "app/core/archive_scan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>

#include "app/core/engine.h"
#include "app/core/program_state.h"
#include "app/core/reports.h"
#include "app/core/scan_dispatch.h"
#include "platform/program_files.h"
#include "platform/program_folder.h"
#include "scan_test_support.h"
#include "tests/support/mount_namespace.h"
#include "tests/unzip/zip_fixture.h"

namespace kestrelon {
namespace {

namespace fs = std::filesystem;
using testing::BuildRawZip;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::ReadFile;
using testing::WriteFileBytes;
using testing::WriteZip;
using testing::ZipMember;

// Builds the text the fake engine reads as an infection with virus number `virus`, padded with
// dots up to `size` bytes. Padding only grows the text: "FAKE virus=1\n" is 13 bytes, so
// Infected(1, 5000000) is exactly 5,000,000 bytes, and a size of 0 or under 13 leaves it at 13.
std::string Infected(int virus, size_t size = 0) {
  std::string data = "FAKE virus=" + std::to_string(virus) + "\n";
  if (data.size() < size) data.resize(size, '.');
  return data;
}

// Every file below a folder with its content, links as their targets.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  // Keys are paths relative to `folder`, and std::map keeps them sorted, so two snapshots compare
  // equal exactly when they hold the same names with the same contents.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    // The link test comes first because is_regular_file follows links. Without it, a link to a
    // file would be recorded as that file's content instead of as its target.
    if (entry.is_symlink())
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file())
      files[name] = testing::ReadFile(entry.path().string());
    else
      files[name] = "(folder)";
  }
  return files;
}

// Each test starts from a scratch program folder bound to the fake engine library, with fresh
// program state, a recorder for the panel, dialogs and messages, and empty report headers.
class ArchiveScan : public ::testing::Test {
 protected:
  // The order matters. The scratch program folder must exist before the quarantine path is taken
  // from it, and the state reset comes before the flags and reports set below.
  void SetUp() override {
    program_ = testing::UseScratchProgramFolder(FAKE_UNZIP_ENGINE_LIBRARY);
    testing::ResetProgramState();
    recorder_.Install();
    // The path ends in "/", which ScannedMembers relies on to cut the scratch folder name and
    // ScratchLeftovers relies on when listing.
    quarantine_ = program_ + files::QuarantineFolder + "/";
    folder_ = testing::FreshTestFolder("archives");
    archive_ = folder_ + "test.zip";
    // Every HTML report gets its header, so a test can read any report and look for a line without
    // the file being absent.
    for (HtmlReport report : AllHtmlReports) WriteHtmlReportHeader(report);
    State().flags.ArchiveScanActive = true;  // as the ZIP branch calls it
    // The engine log is cleared here, so ScannedMembers sees only this test's scans.
    testing::ClearFakeEngineLog();
  }
  void TearDown() override {
    // The flag is part of the shared program state, so it is cleared here for the next test.
    State().flags.ArchiveScanActive = false;
    ResetServices();
  }

  // The archive is opened anew on each call, so a test that rewrites archive_ between two scans
  // scans the new bytes.
  void Scan() { ScanZipArchive(testing::OpenedFile(archive_).Subject()); }
  std::string Report(HtmlReport report) const { return ReadFile(HtmlReportPath(report)); }
  // Lists the members the fake engine was asked to scan, in order. It finds every "scan
  // <quarantine>" line in the log and drops the first path component after the quarantine folder,
  // which is the scratch folder. For example, a line for quarantine_ + "S/x.exe" yields "x.exe".
  std::vector<std::string> ScannedMembers() const {
    std::vector<std::string> scanned;
    const std::string log = testing::FakeEngineLog();
    const std::string prefix = "scan " + quarantine_;
    // The next search starts one character past the last match, so each log line is taken once.
    for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) {
      // If the last line has no newline, end is npos, and substr then takes the rest of the log.
      const size_t end = log.find('\n', at);
      const std::string path = log.substr(at + prefix.size(), end - at - prefix.size());
      // Only the scratch folder is cut. Because "dir/m1.dat" comes back as "m1.dat", members are
      // extracted under their base names directly in the scratch folder.
      scanned.push_back(path.substr(path.find('/') + 1));  // without the scratch folder
    }
    return scanned;
  }
  // rfind with position 0 is a prefix test. Only entries directly in the quarantine folder whose
  // names start with the scratch prefix count.
  std::vector<std::string> ScratchLeftovers() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(quarantine_))
      if (entry.path().filename().string().rfind(files::ArchiveScratchPrefix, 0) == 0)
        found.push_back(entry.path().filename());
    return found;
  }

  std::string program_;
  std::string quarantine_;
  std::string folder_;
  std::string archive_;
  // Records label texts, dialogs, messages and event servings, and runs the onEvents and onArchive
  // hooks the tests set.
  testing::Recorder recorder_;
};

// The limit is inclusive: a member of exactly 5,000,000 bytes is scanned, and one of 5,000,001 is
// skipped and not counted.
TEST_F(ArchiveScan, SizeLimitIsFiveMillionBytesCountedIn64Bits) {
  WriteZip(archive_, {{.name = "exact.exe", .data = Infected(1, 5000000)},
                      {.name = "over.exe", .data = Infected(2, 5000001)}});
  Scan();
  EXPECT_THAT(ScannedMembers(), ElementsAre("exact.exe"));
  EXPECT_EQ(State().counters.FileCount, 1);
  EXPECT_EQ(State().counters.InfectionCount, 1);

  // 2^32 + 16 bytes would pass the limit if cut to 32 bits.
  WriteFileBytes(archive_, BuildRawZip({{.name = "huge.exe",
                                         .data = Infected(3),
                                         .listedSize = int64_t{1} << 32 | 16,
                                         .zip64 = true}}));
  // The counters are not reset between the two scans, so FileCount keeps the first scan's 1.
  testing::ClearFakeEngineLog();
  Scan();
  EXPECT_THAT(ScannedMembers(), IsEmpty());
  // The listed size is 4,294,967,312 bytes. Cut to 32 bits it would be 16, well under the limit,
  // so an unscanned member and an unchanged count show the size was compared at full width.
  EXPECT_EQ(State().counters.FileCount, 1);
}

// Members are written from m150 down to m1, so listing order differs from name order. Matching
// `names` proves the scan follows the listing.
TEST_F(ArchiveScan, AllOf150MembersAreScannedInListingOrderWithProgress) {
  std::vector<ZipMember> members;
  std::vector<std::string> names;
  for (int i = 150; i >= 1; --i) {
    names.push_back("m" + std::to_string(i) + ".dat");
    members.push_back({.name = "dir/" + names.back(), .data = "clean " + std::to_string(i)});
  }
  WriteZip(archive_, members);
  Scan();
  EXPECT_EQ(ScannedMembers(), names);
  EXPECT_EQ(State().counters.FileCount, 150);
  // After the walk, the packer line shows the last count, 150/150. The progress label shows the
  // last listed member's base name, m1.dat.
  EXPECT_EQ(recorder_.labels[PanelLabel::PackerLine], "ZIP Archiv Packer 150/150");
  EXPECT_EQ(recorder_.labels[PanelLabel::ArchiveProgress], "m1.dat");
  EXPECT_EQ(recorder_.labels[PanelLabel::ScannedFiles], "150");
  // Events are served once per member.
  EXPECT_EQ(recorder_.eventsServed, 150);
  EXPECT_THAT(recorder_.CallsStartingWith("Label26="),
              ::testing::Contains("Label26=ZIP Archiv Packer 1/150"));
}

// Both members extract to the same base name x.exe. Both are scanned only if the first extracted
// file is deleted before the second is written.
TEST_F(ArchiveScan, TwoMembersOfOneBaseNameAreBothScannedEachDeletedBeforeTheNext) {
  WriteZip(archive_,
           {{.name = "a/x.exe", .data = Infected(1)}, {.name = "b/x.exe", .data = Infected(2)}});
  Scan();
  EXPECT_THAT(ScannedMembers(), ElementsAre("x.exe", "x.exe"));
  EXPECT_EQ(State().counters.InfectionCount, 2);
  const std::string report = Report(HtmlReport::Report);
  // Reports name each member by the archive path and its full stored name, with "->" escaped as
  // "-&gt;". That is how the two x.exe lines differ.
  EXPECT_THAT(report, HasSubstr("Fake.Virus.1</font> " + archive_ + "-&gt;a/x.exe<br>"));
  EXPECT_THAT(report, HasSubstr("Fake.Virus.2</font> " + archive_ + "-&gt;b/x.exe<br>"));
  EXPECT_THAT(State().foundViruses.names, ElementsAre("Fake.Virus.1", "Fake.Virus.2"));
  // The dialog shows the base name, gives the archive as the folder, and puts "(zip archiv)" in
  // place of a size.
  ASSERT_EQ(recorder_.dialogs.size(), 2u);
  EXPECT_EQ(recorder_.dialogs[1].FoundFileName, "x.exe");
  EXPECT_EQ(recorder_.dialogs[1].FoundFolder, archive_);
  EXPECT_EQ(recorder_.dialogs[1].FoundSizeText, "(zip archiv)");
  EXPECT_EQ(recorder_.labels[PanelLabel::Infections], "2");
  EXPECT_TRUE(State().virusDialog.PackerText.empty());
}

// An encrypted member counts as a warning and an ARCHPACK line, never as a file or an infection,
// even right after a real infection.
TEST_F(ArchiveScan, AnEncryptedMemberAfterAnInfectedOneIsSkippedNotASecondInfection) {
  WriteZip(archive_, {{.name = "virus.exe", .data = Infected(5)},
                      {.name = "locked.exe", .data = Infected(6), .password = "secret"}});
  Scan();
  EXPECT_EQ(State().counters.InfectionCount, 1);
  EXPECT_EQ(State().counters.FileCount, 1);  // the locked one was not scanned
  EXPECT_EQ(State().counters.WarningCount, 1);
  EXPECT_THAT(ScannedMembers(), ElementsAre("virus.exe"));
  EXPECT_THAT(Report(HtmlReport::Archpack),
              HasSubstr("[Scan skipped]</font> (this archiv is password protected) " + archive_ +
                        "-&gt;locked.exe<br>"));
}

// inner.zip starts with "FAKE kind=2", which the fake engine reports as an archive type, yet the
// nested archive is scanned only as a plain file. IMSCAN.DLL is scanned, but its infection is not
// counted.
TEST_F(ArchiveScan, IgnoredNamesNestedArchivesAndUnreadableMethodsAreNotReported) {
  std::string nested;
  WriteZip(folder_ + "inner.zip", {{.name = "inner.exe", .data = Infected(9)}});
  nested = "FAKE kind=2\n" + testing::ReadFileBytes(folder_ + "inner.zip");
  WriteZip(archive_, {{.name = "sys/IMSCAN.DLL", .data = Infected(7)},
                      {.name = "inner.zip", .data = nested}});
  Scan();
  EXPECT_THAT(ScannedMembers(), ElementsAre("IMSCAN.DLL", "inner.zip"));
  EXPECT_EQ(State().counters.InfectionCount, 0);
  EXPECT_EQ(State().counters.ArchiveCount, 1);  // the nested one, scanned as a plain file
  // The nested archive is never handed to the archive hook.
  EXPECT_THAT(recorder_.archives, IsEmpty());
  // Its deflated members go unscanned, which is said.
  EXPECT_THAT(Report(HtmlReport::Archpack),
              HasSubstr("[Scan skipped]</font> (an archive inside an archive is not opened) " +
                        archive_ + "-&gt;inner.zip<br>\r\n"));

  // BuildRawZip writes a member with method 6, which the scan refuses, as the expected ARCHPACK
  // line shows.
  WriteFileBytes(archive_, BuildRawZip({{.name = "old.exe", .data = Infected(8), .method = 6}}));
  testing::ClearFakeEngineLog();
  Scan();
  EXPECT_THAT(ScannedMembers(), IsEmpty());
  // The first scan counted IMSCAN.DLL and inner.zip. The counters carry over, so 2 means old.exe
  // added nothing.
  EXPECT_EQ(State().counters.FileCount, 2);     // the member not scanned is not counted
  EXPECT_EQ(State().counters.WarningCount, 1);  // it is a warning; the nested archive is not
  EXPECT_THAT(Report(HtmlReport::Archpack),
              HasSubstr("[Scan skipped]</font> (compression method not supported) " + archive_ +
                        "-&gt;old.exe<br>"));
}

// The quarantine already holds files with the same names as two members. Scanning must leave the
// quarantine and the archive's folder byte for byte as they were, scratch folder included.
TEST_F(ArchiveScan, HostileNamesChangeNothingOutsideTheScratchFolder) {
  testing::WriteFile(quarantine_ + "q.exe.VIR", "a real quarantine copy");
  testing::WriteFile(quarantine_ + "UNPACK.$$$", "left by an unpacking");
  WriteZip(archive_, {{.name = "../../evil", .data = Infected(1)},
                      {.name = "/abs", .data = Infected(2)},
                      {.name = "*.exe", .data = Infected(3)},
                      {.name = "x.exe", .data = "clean"},
                      {.name = "UNPACK.$$$", .data = "clean"},
                      {.name = "q.exe.VIR", .data = Infected(4)},
                      {.name = "link.exe", .data = "/etc/passwd", .unixMode = S_IFLNK | 0777},
                      {.name = "a/..", .data = Infected(5)},
                      {.name = "folder/"}});
  // The snapshots are taken after the archive is written, so the archive file itself is part of
  // the `outside` comparison.
  const auto before = Snapshot(quarantine_);
  const auto outside = Snapshot(folder_);
  Scan();
  // The link entry's bytes are scanned as a file; "a/.." under a name of ours.
  EXPECT_THAT(ScannedMembers(), ElementsAre("evil", "abs", "*.exe", "x.exe", "UNPACK.$$$",
                                            "q.exe.VIR", "link.exe", "MEMBER.8"));
  // Nine entries are listed. The folder entry "folder/" is neither scanned nor counted, which
  // leaves 8.
  EXPECT_EQ(State().counters.FileCount, 8);  // every listed member, the folder left out
  // evil, abs, *.exe, q.exe.VIR and "a/.." hold Infected(1) to Infected(5). link.exe holds
  // "/etc/passwd" as bytes and is clean, so the count is 5.
  EXPECT_EQ(State().counters.InfectionCount, 5);
  EXPECT_EQ(Snapshot(quarantine_), before);
  EXPECT_EQ(Snapshot(folder_), outside);
  EXPECT_FALSE(fs::exists(fs::path(program_).parent_path().parent_path() / "evil"));
}

// The local header claims 10 bytes, but "FAKE virus=2\n" alone is 13. The infection is found only
// if more than the claimed 10 bytes were extracted.
TEST_F(ArchiveScan, ALiarAboutItsLocalSizeIsScannedInFull) {
  WriteFileBytes(archive_,
                 BuildRawZip({{.name = "liar.exe", .data = Infected(2, 300), .localSize = 10}}));
  Scan();
  EXPECT_THAT(ScannedMembers(), ElementsAre("liar.exe"));
  EXPECT_EQ(State().counters.InfectionCount, 1);
}

// Hostile members, one archive each: a name that cannot be created is no way past the scan,
// and a member that is not extracted completely is never scanned, nor counted clean in silence.
struct MemberCase {
  // Also serves as the instantiated test's name.
  const char* label;
  // Writes the case's archive at the given path.
  std::function<void(const std::string& archive)> make;
  std::string scannedAs;        // the name the member was extracted and scanned under; empty: none
  std::string shownAs;          // its name in its REPORT.HTML line, escaped
  std::string skipped;          // the reason in its "[Scan skipped]" line and warning; empty: none
  bool smallFileLimit = false;  // writes past 64 KiB fail
  bool quarantineIsALink = false;    // INFECTED leads to a folder outside
  bool smallQuarantineDisk = false;  // INFECTED is a disk of 64 KiB
};

// Wraps one member in BuildRawZip, which the cases use for names such as line breaks, escapes or
// 300 bytes.
void OneMember(const std::string& archive, const std::string& name, const std::string& data) {
  WriteFileBytes(archive, BuildRawZip({{.name = name, .data = data}}));
}

// 1 MiB, that is 1,048,576 bytes: over the 64 KiB file-size limit and the 64 KiB disk, under the
// 5,000,000-byte member limit.
const std::string Big = Infected(2, 1 << 20);

// Rows with scannedAs must be extracted and scanned under that name and reported under shownAs.
// The other rows name their member m.exe and expect one skip line and one warning with their
// reason.
const MemberCase MemberCases[] = {
    {"LineBreakInTheName",
     [](const std::string& a) { OneMember(a, "x.exe -> K\r\nInfected: FORGED.exe", Infected(1)); },
     "MEMBER.1", "x.exe -&gt; K\\r\\nInfected: FORGED.exe", ""},
    {"BaseNameDotDot", [](const std::string& a) { OneMember(a, "a/..", Infected(1)); }, "MEMBER.1",
     "a/..", ""},
    {"BaseNameDot", [](const std::string& a) { OneMember(a, "a/.", Infected(1)); }, "MEMBER.1",
     "a/.", ""},
    {"NameOver255Bytes",
     [](const std::string& a) { OneMember(a, std::string(300, 'n'), Infected(1)); }, "MEMBER.1",
     std::string(256, 'n'), ""},  // listed up to 256 characters
    // Cut at 256 characters just behind a "/": the listed name ends like a folder's, the member
    // is a file all the same.
    {"NameCutJustAfterASlash",
     [](const std::string& a) { OneMember(a, std::string(255, 'A') + "/x.exe", Infected(1)); },
     "MEMBER.1", std::string(255, 'A') + "/", ""},
    {"EscapeInItsFolder", [](const std::string& a) { OneMember(a, "e\x1b[2J/x.exe", Infected(1)); },
     "x.exe", "e\\x1b[2J/x.exe", ""},
    {"LinkEntry",
     [](const std::string& a) {
       // The link entry's bytes are the infected text, so the scan finds an infection only by
       // scanning those bytes as a file.
       WriteZip(a, {{.name = "link.exe", .data = Infected(1), .unixMode = S_IFLNK | 0777}});
     },
     "link.exe", "link.exe", ""},
    {"LongerThanListed",
     [](const std::string& a) {
       // 8,388,608 bytes of data with the listed size rewritten to 5,000,000, exactly the limit.
       // The listing check passes, and the excess shows only during extraction.
       WriteZip(a, {{.name = "m.exe", .data = Infected(2, 8 << 20)}});
       std::string bytes = testing::ReadFileBytes(a);
       testing::SetListedSize(bytes, 5000000);
       WriteFileBytes(a, bytes);
     },
     "", "", "(larger than its listed size)"},
    {"DamagedData",
     [](const std::string& a) {
       // The member is stored rather than deflated, so its data lies in the archive as it is.
       WriteZip(a, {{.name = "m.exe", .data = Big, .deflate = false}});
       std::string bytes = testing::ReadFileBytes(a);
       testing::BreakStoredChecksum(bytes, Big);
       WriteFileBytes(a, bytes);
     },
     "", "", "(damaged or incomplete)"},
    {"WriteRefused", [](const std::string& a) { WriteZip(a, {{.name = "m.exe", .data = Big}}); },
     "", "", "(could not be extracted: File too large)", true},
    {"ExtractionDiskFull",
     [](const std::string& a) { WriteZip(a, {{.name = "m.exe", .data = Big}}); }, "", "",
     "(could not be extracted: No space left on device)", false, false, true},
    {"PasswordProtected",
     [](const std::string& a) {
       // The encrypted member's content would be an infection, so a skip proves it was never
       // scanned.
       WriteZip(a, {{.name = "m.exe", .data = Infected(2), .password = "secret"}});
     },
     "", "", "(this archiv is password protected)"},
    {"ListedOverTheLimit",
     [](const std::string& a) { WriteZip(a, {{.name = "m.exe", .data = Infected(2, 5000001)}}); },
     "", "", "(larger than 5,000,000 bytes)"},
    {"UnsupportedMethod",
     [](const std::string& a) {
       // Method 6 again, as in the nested-archive test.
       WriteFileBytes(a, BuildRawZip({{.name = "m.exe", .data = Infected(2), .method = 6}}));
     },
     "", "", "(compression method not supported)"},
    {"QuarantineFolderIsALink",
     [](const std::string& a) { WriteZip(a, {{.name = "m.exe", .data = Infected(2)}}); }, "", "",
     "(not extracted, INFECTED in the program folder is not a folder)", false, true},
};

// Combines the archive fixture with one MemberCase per instantiation.
class HostileMember : public ArchiveScan, public ::testing::WithParamInterface<MemberCase> {};

TEST_P(HostileMember, IsScannedUnderItsOwnNameOrSaysWhyNot) {
  const MemberCase& c = GetParam();
  c.make(archive_);
  // Nothing may ever be written here; the last check requires it to stay empty. When the
  // quarantine is a link, it points here.
  const std::string outside = testing::FreshTestFolder("outside");
  if (c.quarantineIsALink) {
    // The link is created at the path without the trailing "/" that quarantine_ carries.
    fs::remove_all(quarantine_);
    fs::create_symlink(outside, program_ + files::QuarantineFolder);
  }
  // The scan and what it leaves; on a small disk, in the child that has one.
  const auto scanAndCheck = [&] {
    // The current file-size limit is saved, so it can be restored after the scan and later tests
    // are not limited.
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG, "File too large", instead of
    // ending the process. The WriteRefused reason expects that text.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (c.smallFileLimit) {
      struct rlimit small = before;
      // 65,536 bytes, well below Big's 1,048,576, so extraction of Big fails partway.
      small.rlim_cur = 64 * 1024;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    Scan();
    // Restored unconditionally; with no small limit this sets back the same values.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    const auto& counters = State().counters;
    const std::string report = Report(HtmlReport::Report);
    const std::string archpack = Report(HtmlReport::Archpack);
    if (!c.scannedAs.empty()) {
      EXPECT_THAT(ScannedMembers(), ElementsAre(c.scannedAs));
      EXPECT_EQ(counters.FileCount, 1);
      EXPECT_EQ(counters.InfectionCount, 1);
      EXPECT_EQ(counters.WarningCount, 0);
      // Matching through "<br>\r\n" checks the whole shown name, not just a prefix of it.
      EXPECT_THAT(report,
                  HasSubstr("Fake.Virus.1</font> " + archive_ + "-&gt;" + c.shownAs + "<br>\r\n"));
      EXPECT_THAT(archpack, Not(HasSubstr("[Scan skipped]")));
    } else {
      // Not scanned: not counted, and one warning in the walk's words that says why.
      EXPECT_THAT(ScannedMembers(), IsEmpty());
      // An unscanned member adds no file and no infection, only the one warning.
      EXPECT_EQ(counters.FileCount, 0);
      EXPECT_EQ(counters.InfectionCount, 0);
      EXPECT_EQ(counters.WarningCount, 1);
      EXPECT_EQ(recorder_.labels[PanelLabel::Warnings], "1");
      EXPECT_THAT(archpack, HasSubstr("[Scan skipped]</font> " + c.skipped + " " + archive_ +
                                      "-&gt;m.exe<br>\r\n"));
      // The warnings log must hold exactly this one line, with the plain "->" rather than the HTML
      // escape.
      EXPECT_EQ(ReadFile(ReportsPath(files::WarningsLog)),
                "WARNING: File not scanned: " + archive_ + "->m.exe " + c.skipped + "\r\n");
      EXPECT_THAT(Report(HtmlReport::Warnings), HasSubstr("File not scanned:</font> " + archive_ +
                                                          "-&gt;m.exe " + c.skipped + "<br>\r\n"));
    }
    // Both kinds of outcome must leave no scratch folder behind.
    EXPECT_THAT(ScratchLeftovers(), IsEmpty());
  };
  // The checks run inside the callback, so on a small disk they look at the child's quarantine.
  if (c.smallQuarantineDisk)
    EXPECT_TRUE(testing::RunOnSmallDisk(quarantine_, 64 * 1024, scanAndCheck));
  else
    scanAndCheck();
  // Even when INFECTED links here, nothing was extracted through the link.
  EXPECT_TRUE(fs::is_empty(outside));
}

// Each instantiation is named by its row's label.
INSTANTIATE_TEST_SUITE_P(Table, HostileMember, ::testing::ValuesIn(MemberCases),
                         [](const auto& row) { return std::string(row.param.label); });

// A member is named as the reports name every member, by its archive and its stored name: a
// packed one in RUNPACK.HTML and PACKED.TXT too, never by the scratch file it was scanned as.
TEST_F(ArchiveScan, APackedMemberIsNamedByItsArchiveAndItsName) {
  WriteZip(archive_, {{.name = "bin/packed.exe", .data = "FAKE kind=1 unpack=0 inner=3"}});
  Scan();
  EXPECT_EQ(State().counters.InfectionCount, 1);
  // Text reports use the plain "->", while the HTML line escapes it.
  const std::string shown = archive_ + "->bin/packed.exe";
  EXPECT_THAT(Report(HtmlReport::Runpack),
              HasSubstr("UPX Runtime packed:</font> " + archive_ + "-&gt;bin/packed.exe<br>"));
  EXPECT_EQ(testing::ReadFile(ReportsPath("PACKED.TXT")),
            "[UPX-Packed] " + shown + " ---> [KES-Static-Decrunch-OK]\r\n");
}

// A member whose bytes the engine could not read is not scanned: it says so, and is not counted.
TEST_F(ArchiveScan, AMemberTheEngineCouldNotReadIsSkippedNotCounted) {
  // m.exe carries virus=1 but is marked unreadable, so it must be skipped. The one file and one
  // infection are n.exe's.
  WriteZip(archive_, {{.name = "m.exe", .data = "FAKE virus=1 notread=5"},
                      {.name = "n.exe", .data = Infected(2)}});
  Scan();
  EXPECT_EQ(State().counters.FileCount, 1);
  EXPECT_EQ(State().counters.InfectionCount, 1);
  EXPECT_EQ(State().counters.WarningCount, 1);
  EXPECT_THAT(ReadFile(ReportsPath(files::WarningsLog)),
              HasSubstr("WARNING: File not scanned: " + archive_ +
                        "->m.exe (could not be read: Input/output error)\r\n"));
  EXPECT_THAT(Report(HtmlReport::Archpack),
              HasSubstr("[Scan skipped]</font> (could not be read: Input/output error) " +
                        archive_ + "-&gt;m.exe<br>\r\n"));
}

// Stop pressed inside an archive of the folder scan: no member after it is extracted or
// scanned, none that was not scanned to its end is counted, and the archive's scan counts as cut
// short, so that the walk names the archive as it names any file that Stop cut short.
struct StopCase {
  const char* label;
  // Whether Stop is pressed at this serving of events, from the labels and the engine's log.
  std::function<bool(const testing::Recorder&)> stopNow;
  // Exactly these members must appear in the engine log, in this order.
  std::vector<std::string> scanned;  // the members the engine was asked to scan
};

// The first row stops when the panel announces member 2 of 4, before m2 is extracted. The second
// stops once the log shows m2's scan has started, which m2's "yield=3" lets the engine interrupt.
const StopCase StopCases[] = {
    {"BeforeTheSecondMember",
     [](const testing::Recorder& r) {
       return r.labels.at(PanelLabel::PackerLine) == "ZIP Archiv Packer 2/4";
     },
     {"m1.exe"}},
    {"InsideTheSecondMembersScan",
     [](const testing::Recorder&) {
       return testing::FakeEngineLog().find("/m2.exe\n") != std::string::npos;
     },
     {"m1.exe", "m2.exe"}},
};

// Combines the archive fixture with one StopCase per instantiation.
class StopInArchive : public ArchiveScan, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopInArchive, ExtractsNoFurtherMemberAndCountsNoneNotScanned) {
  const StopCase& c = GetParam();
  // The flag is set only once, at the first serving where the row's condition holds. Later
  // servings leave it as it is.
  recorder_.onEvents = [&] {
    if (!State().flags.StopRequested && c.stopNow(recorder_)) State().flags.StopRequested = true;
  };
  WriteZip(archive_, {{.name = "m1.exe", .data = "clean"},
                      {.name = "m2.exe", .data = "FAKE yield=3\n"},
                      {.name = "m3.exe", .data = Infected(4)},
                      {.name = "m4.exe", .data = "clean"}});
  // Stop ends the engine's scan only inside a StoppableScan, and CutShort tells whether Stop did
  // so.
  const StoppableScan scan;  // as the walk opens one around each file
  Scan();
  EXPECT_TRUE(scan.CutShort());
  EXPECT_EQ(ScannedMembers(), c.scanned);
  // m2 is not counted even in the row where its scan began, because that scan was cut short. m3's
  // infection is never reached, so InfectionCount stays 0.
  EXPECT_EQ(State().counters.FileCount, 1);  // m1 alone
  EXPECT_EQ(recorder_.labels[PanelLabel::ScannedFiles], "1");
  EXPECT_EQ(State().counters.InfectionCount, 0);
  EXPECT_THAT(ScratchLeftovers(), IsEmpty());
}

// Each instantiation is named by its row's label.
INSTANTIATE_TEST_SUITE_P(Table, StopInArchive, ::testing::ValuesIn(StopCases),
                         [](const auto& row) { return std::string(row.param.label); });

// Four bytes that look like an archive do not hide a file: one whose directory cannot be read
// is scanned as the plain file it is, from the folder scan and from a drop alike.
TEST_F(ArchiveScan, AFileThatOnlyLooksLikeAnArchiveIsScannedAsAPlainOne) {
  // Sends ScanFileByType's archive branch into ScanZipArchive, as the program does.
  recorder_.onArchive = [](const ScanSubject& archive) { return ScanZipArchive(archive); };
  // The fake engine reports this file as an archive, but it has no ZIP directory. Scanned as a
  // plain file, its virus=4 becomes the result.
  testing::WriteFile(folder_ + "fake.zip", "FAKE kind=2 virus=4\nno directory here");
  // Cleared so the archive branch starts as it would from a walk; the check after the drop shows
  // the flag is also left cleared.
  State().flags.ArchiveScanActive = false;
  EXPECT_EQ(ScanFileByType(testing::OpenedFile(folder_ + "fake.zip").Subject()), 4);
  EXPECT_EQ(State().counters.ArchiveCount, 1);
  // A real archive whose last 30 bytes are cut off: its deflated member cannot be reached.
  WriteZip(archive_, {{.name = "a.exe", .data = Infected(1, 4000)}});
  const std::string whole = testing::ReadFileBytes(archive_);
  // The ZIP end-of-central-directory record, 22 bytes without a comment, lies in the cut 30 bytes,
  // so the directory is lost.
  testing::WriteFile(folder_ + "cut.zip", "FAKE kind=2\n" + whole.substr(0, whole.size() - 30));
  // The result is 0 because the only infected text sits inside the deflated member, which a plain
  // scan cannot read.
  EXPECT_EQ(ScanFileByType(testing::OpenedFile(folder_ + "cut.zip").Subject()), 0);
  // One warning each for fake.zip and cut.zip.
  EXPECT_EQ(State().counters.WarningCount, 2);
  EXPECT_EQ(recorder_.labels[PanelLabel::Warnings], "2");
  for (const char* name : {"fake.zip", "cut.zip"}) {
    const std::string path = folder_ + name;
    EXPECT_THAT(Report(HtmlReport::Warnings),
                HasSubstr("ZIP Archive not readable:</font> " + path +
                          " (could not be read as an archive; scanned as a plain file)<br>\r\n"));
    EXPECT_THAT(ReadFile(ReportsPath(files::WarningsLog)),
                HasSubstr("WARNING: ZIP Archive not readable: " + path +
                          " (could not be read as an archive; scanned as a plain file)\r\n"));
  }
  // A dropped file takes the same fallback and returns the plain scan's result, 4.
  State().flags.DragScanMode = true;
  EXPECT_EQ(DragScanFile(folder_ + "fake.zip"), 4);
  State().flags.DragScanMode = false;
  EXPECT_FALSE(State().flags.ArchiveScanActive);
  EXPECT_THAT(ScratchLeftovers(), IsEmpty());
}

// With the directory cut off, the scan must extract nothing and write no report line at all.
TEST_F(ArchiveScan, AnUnreadableArchiveYieldsNoMembersAndNoLines) {
  WriteZip(archive_,
           {{.name = "a.exe", .data = Infected(1, 4000)}, {.name = "b.exe", .data = "b"}});
  const std::string whole = testing::ReadFileBytes(archive_);
  WriteFileBytes(archive_, whole.substr(0, whole.size() - 30));
  const std::string reportBefore = Report(HtmlReport::Report);
  const std::string archpackBefore = Report(HtmlReport::Archpack);
  Scan();
  EXPECT_THAT(ScannedMembers(), IsEmpty());
  EXPECT_EQ(State().counters.FileCount, 0);
  EXPECT_EQ(Report(HtmlReport::Report), reportBefore);
  EXPECT_EQ(Report(HtmlReport::Archpack), archpackBefore);
}

// In drag mode, the member counts go to Label1 as "1/2" and "2/2", and then the label returns to
// its prompt. No counter or report changes, but the found virus and its dialog are still recorded.
TEST_F(ArchiveScan, DragModeCountsMembersInTheDragWindowAndReportsNothing) {
  State().flags.DragScanMode = true;
  WriteZip(archive_, {{.name = "a.exe", .data = Infected(1)}, {.name = "b.exe", .data = "clean"}});
  const std::string reportBefore = Report(HtmlReport::Report);
  Scan();
  EXPECT_THAT(recorder_.CallsStartingWith("Label1="),
              ElementsAre("Label1=1/2", "Label1=2/2", "Label1=Drag files to scan"));
  EXPECT_EQ(State().counters.FileCount, 0);
  EXPECT_EQ(State().counters.InfectionCount, 0);
  EXPECT_EQ(Report(HtmlReport::Report), reportBefore);
  EXPECT_THAT(State().foundViruses.names, ElementsAre("Fake.Virus.1"));
  ASSERT_EQ(recorder_.dialogs.size(), 1u);
  EXPECT_EQ(recorder_.dialogs[0].FoundSizeText, "(zip archiv)");
  // No label call in drag mode touches Label21.
  EXPECT_THAT(recorder_.CallsStartingWith("Label"), Not(::testing::Contains(HasSubstr("Label21"))));
}

TEST_F(ArchiveScan, TheScratchFolderGoesAfterEachArchiveAndLeftoversAtStartUp) {
  bool sawScratch = false;
  // Notes whether a scratch folder existed at any serving of events during the scan.
  recorder_.onEvents = [&] { sawScratch = sawScratch || !ScratchLeftovers().empty(); };
  WriteZip(archive_, {{.name = "a.exe", .data = "clean"}});
  Scan();
  EXPECT_TRUE(sawScratch);
  EXPECT_THAT(ScratchLeftovers(), IsEmpty());
  // Every open descriptor is checked; none may still point at the archive after the scan.
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // The error_code form keeps a descriptor that closes during the listing from throwing.
    EXPECT_NE(fs::read_symlink(fd.path(), error), fs::path(archive_)) << "archive left open";
  }

  // A leftover scratch folder, as a crash would leave it.
  const std::string leftover = quarantine_ + files::ArchiveScratchPrefix + "old";
  testing::WriteFile(leftover + "/member.exe", "left by a crash");
  testing::WriteFile(folder_ + "target", "must survive");
  // A link named with the scratch prefix that points at the test folder. Removal must take the
  // link itself and leave its target alone.
  fs::create_symlink(folder_, quarantine_ + files::ArchiveScratchPrefix + "link");
  testing::WriteFile(quarantine_ + "kept.exe.VIR", "quarantine");
  // Scratch entries go, both the folder and the link. The target behind the link and the
  // unprefixed quarantine file stay.
  RemoveArchiveScratchFolders();
  EXPECT_THAT(ScratchLeftovers(), IsEmpty());
  EXPECT_EQ(ReadFile(folder_ + "target"), "must survive");
  EXPECT_TRUE(fs::exists(quarantine_ + "kept.exe.VIR"));
}

// The replace callback shows an "Overwrite" question. The recorder's Ok answer maps to
// ReplaceSkip.
TEST(UnzipCallbacks, ReplaceAsksAndMapsTheAnswer) {
  testing::Recorder recorder;
  recorder.Install();
  EXPECT_EQ(UnzipReplaceCallback("x.exe"), ReplaceSkip);  // the recorder answers Ok
  EXPECT_THAT(recorder.messages, ElementsAre("Kestrelon|Overwrite x.exe?"));
  EXPECT_EQ(UnzipServiceCallback("x.exe", 1), 0);
  // The buffer is cleared, so only this print's output is compared.
  UnzipModule().messageBuffer.clear();
  // A length of 3 keeps only the first three characters, "hel".
  EXPECT_EQ(UnzipPrintCallback("hello", 3), 0);
  EXPECT_EQ(UnzipModule().messageBuffer, "hel");
  // With no fixture to undo the installed recorder, the test resets the services itself.
  ResetServices();
}

}  // namespace
}  // namespace kestrelon
