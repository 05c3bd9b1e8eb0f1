// KESTRELON.CFG: layout, round trip, other editions of the list, short and broken files, and
// the lists built from the settings.
#include "app/core/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/core/file_types.h"
#include "platform/program_files.h"
#include "platform/program_folder.h"
#include "scan_test_support.h"
#include "tests/support/fixture_bytes.h"

namespace kestrelon {
namespace {

using Bytes = std::vector<uint8_t>;

// The record's words are signed.
int16_t WordAt(const Bytes& bytes, std::size_t offset) {
  // The 16-bit value is read little-endian and cast to signed, so flags stored as 0xFFFF compare
  // as -1.
  return static_cast<int16_t>(testing::GetLe16(bytes, offset));
}

void PutWord(Bytes& bytes, std::size_t offset, int16_t value) {
  testing::PutLe16(bytes, offset, static_cast<uint16_t>(value));
}

// Each test gets its own program folder and a fresh state, and reads and writes the settings file
// as raw bytes.
class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::FreshTestFolder("program");
    OverrideProgramFolder(folder_);
    testing::ResetProgramState();
  }
  std::string SettingsPath() const { return folder_ + files::SettingsFile; }
  void WriteSettings(const Bytes& bytes) {
    testing::WriteFile(SettingsPath(), std::string(bytes.begin(), bytes.end()));
  }
  Bytes ReadSettings() const {
    const std::string text = testing::ReadFile(SettingsPath());
    return Bytes(text.begin(), text.end());
  }
  std::string folder_;
};

// The offsets follow the layout: the type flags start at 158, two bytes each, so 31 flags end at
// 220. The 255-byte folder fills 220 to 474, and four words at 475, 477, 479 and 481 bring the
// total to 483.
TEST_F(SettingsStore, DefaultsWriteThe483ByteRecordFieldByField) {
  ASSERT_TRUE(SaveSettings());
  const Bytes bytes = ReadSettings();
  ASSERT_EQ(bytes.size(), 483u);
  EXPECT_EQ(WordAt(bytes, 0), 256);            // ScanThreads
  EXPECT_EQ(WordAt(bytes, 4), -1);             // SoundWelcome
  EXPECT_EQ(WordAt(bytes, 24), 0);             // ShowAssistantAtStart
  EXPECT_EQ(WordAt(bytes, 28), -1);            // ScanAllFixedDrives
  EXPECT_EQ(WordAt(bytes, 134), -1);           // CreateScanReports
  EXPECT_EQ(WordAt(bytes, 140), 0);            // LogUpdateActivity
  EXPECT_EQ(WordAt(bytes, 142), -1);           // UpxDecode
  EXPECT_EQ(WordAt(bytes, 154), 0);            // CustomTypesScan
  EXPECT_EQ(WordAt(bytes, 156), 31);           // FileTypeCount
  EXPECT_EQ(WordAt(bytes, 158), -1);           // EXE
  EXPECT_EQ(WordAt(bytes, 158 + 2 * 26), 0);   // MSG, disabled by default
  EXPECT_EQ(WordAt(bytes, 158 + 2 * 30), -1);  // VIR
  EXPECT_EQ(std::string(bytes.begin() + 220, bytes.begin() + 475),
            "/" + std::string(254, ' '));  // CustomScanFolder
  EXPECT_EQ(WordAt(bytes, 475), 0);        // LiveStatisticOff
  EXPECT_EQ(WordAt(bytes, 477), -1);       // UseUnarchiver
  EXPECT_EQ(WordAt(bytes, 479), -1);       // SoundSplashWelcome
  EXPECT_EQ(WordAt(bytes, 481), 0);        // reserved
}

TEST_F(SettingsStore, A483ByteFileRoundTripsByteForByteReservedBytesIncluded) {
  Bytes bytes = EncodeSettings(State().settings, State().fileTypes);
  // Every byte gets a different pattern value (i * 37 + 11, wrapping at 256), so any byte that
  // load and save did not carry through would show in the comparison.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  PutWord(bytes, 156, 31);  // the count must match the list for the flags to be read
  const std::string folder = "/srv/data";
  std::copy(folder.begin(), folder.end(), bytes.begin() + 220);
  WriteSettings(bytes);
  LoadSettings();
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(ReadSettings(), bytes);
}

TEST_F(SettingsStore, AnotherEditionsCountSkipsItsFlagsAndReadsTheRestFromTheirPlace) {
  // A 481-byte file with 30 flags, all cleared: the 31 built-in flags stay.
  Bytes bytes(481, 0);
  PutWord(bytes, 156, 30);
  const std::string folder = "/data/custom";
  Bytes stored(255, ' ');
  std::copy(folder.begin(), folder.end(), stored.begin());
  std::copy(stored.begin(), stored.end(), bytes.begin() + 218);
  PutWord(bytes, 473, -1);  // LiveStatisticOff
  PutWord(bytes, 475, 0);   // UseUnarchiver
  PutWord(bytes, 477, 0);   // SoundSplashWelcome
  PutWord(bytes, 479, 7);   // reserved
  WriteSettings(bytes);
  LoadSettings();
  const auto& types = State().fileTypes.entries;
  ASSERT_EQ(types.size(), 31u);
  EXPECT_EQ(types[0].enabled, -1);
  EXPECT_EQ(types[26].enabled, 0);
  EXPECT_EQ(State().customScanPath, "/data/custom");
  EXPECT_EQ(State().settings.LiveStatisticOff, -1);
  EXPECT_EQ(State().settings.UseUnarchiver, 0);
  EXPECT_EQ(State().settings.SoundSplashWelcome, 0);
  EXPECT_EQ(State().settings.ReservedLast[0], 7);
}

TEST_F(SettingsStore, AShortFileKeepsTheDefaultsForWhatItDoesNotHold) {
  struct Case {
    std::size_t length;
    bool scanThreadsRead, upxDecodeRead, folderRead, unarchiverRead;
  };
  // Each length shows what a field needs to be read. Length 2 holds ScanThreads and 144 holds
  // UpxDecode at 142. Length 300 holds only part of the folder, which is then not read; 477 holds
  // all of it, up to byte 474, but not UseUnarchiver at 477; 479 holds that too.
  for (const Case& c : {Case{0, false, false, false, false}, Case{1, false, false, false, false},
                        Case{2, true, false, false, false}, Case{144, true, true, false, false},
                        Case{300, true, true, false, false}, Case{477, true, true, true, false},
                        Case{479, true, true, true, true}}) {
    SCOPED_TRACE(c.length);
    testing::ResetProgramState();
    // A non-default value is planted in every field checked, so a field that was read can be told
    // apart from a kept default.
    State().customScanPath = "/";
    Bytes bytes = EncodeSettings(State().settings, State().fileTypes);
    PutWord(bytes, 0, 1000);
    PutWord(bytes, 142, 0);
    const std::string folder = "/mnt/x";
    std::copy(folder.begin(), folder.end(), bytes.begin() + 220);
    PutWord(bytes, 477, 0);
    bytes.resize(c.length);
    WriteSettings(bytes);
    LoadSettings();
    EXPECT_EQ(State().settings.ScanThreads, c.scanThreadsRead ? 1000 : 256);
    EXPECT_EQ(State().settings.UpxDecode, c.upxDecodeRead ? 0 : -1);
    EXPECT_EQ(State().customScanPath, c.folderRead ? "/mnt/x" : "/");
    EXPECT_EQ(State().settings.UseUnarchiver, c.unarchiverRead ? 0 : -1);
    EXPECT_EQ(State().fileTypes.entries.size(), 31u);
  }
}

TEST_F(SettingsStore, TheStoredFolderBecomesTheCustomPathOnlyWhenAbsolute) {
  struct Case {
    const char* stored;
    const char* path;
  };
  // Trailing blanks are trimmed, but only a value that starts with '/' is taken. Leading blanks,
  // drive letters, UNC names, relative paths and an empty field all return the fallback.
  for (const Case& c :
       {Case{"/home/user/Data   ", "/home/user/Data"}, Case{"/", "/"}, Case{"D:\\Data", "/keep"},
        Case{"\\\\server\\share", "/keep"}, Case{"  /leading", "/keep"},
        Case{"relative/x", "/keep"}, Case{"", "/keep"}}) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(CustomScanPathFrom(FixedLength(c.stored, CustomScanFolderLength), "/keep"), c.path);
  }  // A record padded with NULs, not blanks: the field ends at its first NUL, whatever follows it.
  std::string nulPadded = "/home/user/Data";
  nulPadded.resize(CustomScanFolderLength, '\0');
  // A character after the first NUL is ignored.
  nulPadded[100] = 'x';
  EXPECT_EQ(CustomScanPathFrom(nulPadded, "/keep"), "/home/user/Data");
}

TEST_F(SettingsStore, ACustomFolderLongerThanTheFieldIsRefusedNotCut) {
  // "/" plus 254 characters is exactly the 255-byte field. One character more is refused, and the
  // earlier value stays.
  EXPECT_TRUE(SetCustomScanFolder("/" + std::string(254, 'a')));
  EXPECT_EQ(TrimBlanks(State().settings.CustomScanFolder), "/" + std::string(254, 'a'));
  EXPECT_FALSE(SetCustomScanFolder("/" + std::string(255, 'b')));
  EXPECT_EQ(TrimBlanks(State().settings.CustomScanFolder), "/" + std::string(254, 'a'));
}

TEST_F(SettingsStore, SaveOverwritesWithoutShorteningAndRunsTheTreeCollectorFirst) {
  // A longer file already there: the save writes its 483 bytes over the start and leaves byte 483
  // onward as it was.
  WriteSettings(Bytes(600, 0xEE));
  bool collected = false;
  SetFileTypeTreeCollector([&] {
    collected = true;
    State().fileTypes.entries[0].enabled = 0;
  });
  ASSERT_TRUE(SaveSettings());
  // The collector is removed so that no later save calls a lambda holding a reference to this
  // test's local.
  SetFileTypeTreeCollector(nullptr);
  const Bytes bytes = ReadSettings();
  EXPECT_TRUE(collected);
  ASSERT_EQ(bytes.size(), 600u);
  // The collector ran before encoding, so the flag it cleared is in the file.
  EXPECT_EQ(WordAt(bytes, 158), 0);
  EXPECT_EQ(bytes[483], 0xEE);
}

TEST_F(SettingsStore, AFailedSaveIsReportedAndAnUnreadableFileKeepsTheDefaults) {
  // A folder stands where the file should be, so the save fails, and the load then keeps every
  // default.
  ASSERT_EQ(mkdir(SettingsPath().c_str(), 0755), 0);  // a folder where the file should be
  EXPECT_FALSE(SaveSettings());
  LoadSettings();
  EXPECT_EQ(State().settings.ScanThreads, 256);
  EXPECT_EQ(State().fileTypes.entries.size(), 31u);
}

TEST_F(SettingsStore, ASaveThatCannotBeWrittenLeavesTheOldFileWholeAndNothingBeside) {
  WriteSettings(Bytes(483, 0x5A));
  State().settings.ScanThreads = 512;
  {
    testing::FileSizeLimit fullDisk(100);
    // This save must fail while the limit is in force.
    EXPECT_FALSE(SaveSettings());
  }
  EXPECT_EQ(ReadSettings(), Bytes(483, 0x5A));
  // Every entry left in the folder must be the settings file itself.
  for (const auto& entry : std::filesystem::directory_iterator(folder_))
    EXPECT_EQ(entry.path().filename(), files::SettingsFile) << "left behind";
  // Once the limit is lifted, the same save succeeds and stores 512.
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(WordAt(ReadSettings(), 0), 512);
}

TEST_F(SettingsStore, AMissingFileKeepsEveryDefault) {
  State().customScanPath = "/";
  LoadSettings();
  // With no file, the encoded settings equal those of a default ProgramSettings whose folder is
  // "/" padded to 255.
  EXPECT_EQ(EncodeSettings(State().settings, State().fileTypes),
            EncodeSettings(ProgramSettings{.CustomScanFolder = FixedLength("/", 255)},
                           State().fileTypes));
  EXPECT_EQ(State().customScanPath, "/");
}

TEST(ScanPatterns, CustomPatternsFollowTheEnabledTypesAndFallBackToTheDefaults) {
  testing::ResetProgramState();
  UseCustomPatterns();
  const auto& patterns = State().scanPatterns.patterns;
  // By default 30 patterns come from the 31 types, because MSG (entry 26) is disabled; *.CLASS is
  // 23rd and *.VIR last.
  ASSERT_EQ(patterns.size(), 30u);
  EXPECT_EQ(patterns.front(), "*.EXE");
  EXPECT_EQ(patterns[22], "*.CLASS");
  EXPECT_EQ(patterns.back(), "*.VIR");

  State().settings.CustomTypesScan = 1;
  // With every flag set to 1, no type counts as enabled. The patterns fall back to the default
  // list of 27 with *.ZIP second, and CustomTypesScan is set back to 0.
  for (auto& type : State().fileTypes.entries) type.enabled = 1;  // only -1 counts as True
  UseCustomPatterns();
  EXPECT_EQ(State().scanPatterns.patterns.size(), 27u);
  EXPECT_EQ(State().scanPatterns.patterns[1], "*.ZIP");
  EXPECT_EQ(State().settings.CustomTypesScan, 0);

  UseAllFilesPattern();
  EXPECT_EQ(State().scanPatterns.patterns, std::vector<std::string>{"*.*"});
}

TEST(FileTypes, TheBuiltInListHas31EntriesOfFixedWidths) {
  testing::ResetProgramState();
  const auto& types = State().fileTypes.entries;
  ASSERT_EQ(types.size(), 31u);
  // The description is padded to 33 characters and the extension to 10.
  EXPECT_EQ(types[22].description, FixedLength("[CLASS] (JAVA Class Moduls)", 33));
  EXPECT_EQ(types[22].extension, "CLASS     ");
  EXPECT_EQ(types[30].category, FileTypeCategory::Other);
  for (int i = 0; i < 20; ++i) AddFileType(FileTypeCategory::Other, "x", "X", True16);
  // Adding 20 more entries leaves the list at MaxFileTypes entries.
  EXPECT_EQ(types.size(), MaxFileTypes);
}

}  // namespace
}  // namespace kestrelon
