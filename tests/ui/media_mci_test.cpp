/*
 * Tests cMCI against FakePlatform, which records each command string, mixer write, window change
 * and warning box instead of reaching the system. MciFixture builds one cMCI over its platform;
 * tests script answers by command prefix, drive types by letter and resources by type and id, then
 * compare the recorded commands and boxes. Files to play or extract are written to a temporary
 * folder per instance, which FakePlatform creates and removes. Many checks run twice, once with
 * errors hidden and once after MCI_ShowErrors(true), to show which failures raise a box.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/media/mci.h"
#include "ui/media/mci_error_text.h"

namespace kestrelon::ui {
namespace {

// One warning as ShowWarning received it, kept so tests can compare titles and texts in order.
struct Box {
  QString text;
  QString title;
};

// A scripted platform: commands answer 0 unless a prefix is scripted otherwise.
class FakePlatform : public MciPlatform {
 public:
  // Each instance gets its own folder, named from the process id and a counter, and returns it as
  // the platform's temporary folder.
  FakePlatform() {
    static int serial = 0;
    temp = QString::fromLatin1(KESTRELON_TEST_TMP) +
           QStringLiteral("/media-%1-%2").arg(getpid()).arg(serial++);
    QDir().mkpath(temp);
  }
  ~FakePlatform() override { QDir(temp).removeRecursively(); }

  // Records the command, then returns the first scripted answer whose prefix it starts with.
  // Answers are tried in the order scripted, so an earlier, shorter prefix wins, and an empty
  // prefix matches every command.
  MciAnswer SendString(const QString& command) override {
    commands << command;
    for (const auto& [prefix, answer] : answers)
      if (command.startsWith(prefix)) return answer;
    return {};
  }
  bool OpenMixer() override { return mixer; }
  // A line with no scripted control gives nullopt. The tests show that its limits then stay 0 and
  // that setting its volume writes nothing.
  std::optional<VolumeControl> FindVolumeControl(MixerLine line) override {
    auto it = controls.find(line);
    if (it == controls.end()) return std::nullopt;
    return it->second;
  }
  // Records only the line and the value; the control passed in is ignored.
  void SetControlValue(MixerLine line, const VolumeControl&, uint32_t value) override {
    volumeWrites.push_back({line, value});
  }
  void CloseMixer() override { mixerClosed = true; }
  // A letter with no scripted type answers 1, which CheckDriveType reports as "Unknown" for "Z".
  int DriveType(QChar letter) override {
    auto it = driveTypes.find(letter.toLatin1());
    return it == driveTypes.end() ? 1 : it->second;
  }
  QString TempFolder() override { return temp; }
  // Looks up the exact type and id pair, so id 1010 does not match a resource stored as 101.
  std::optional<QByteArray> LoadResource(const QString& type, int32_t id) override {
    auto it = resources.find({type, id});
    if (it == resources.end()) return std::nullopt;
    return it->second;
  }
  std::optional<WindowId> FindWindowByTitle(const QString& title) override {
    auto it = windowsByTitle.find(title);
    if (it == windowsByTitle.end()) return std::nullopt;
    return it->second;
  }
  std::optional<WindowId> FindWindowByClass(const QString& className) override {
    // Only the class name "AVIWnd" can be found, and only while classWindow is nonzero.
    if (className == QLatin1String("AVIWnd") && classWindow) return classWindow;
    return std::nullopt;
  }
  void SetWindowTitle(WindowId window, const QString& title) override { titles[window] = title; }
  // A window of 321 by 240 on the screen of 1024 by 769 leaves odd differences, 703 and 529, so
  // centring has halves to round.
  QRect WindowRect(WindowId) override { return QRect(10, 20, 321, 240); }
  void MoveWindow(WindowId window, int left, int top) override {
    moves[window] = QPoint(left, top);
  }
  QSize ScreenSize() override { return QSize(1024, 769); }
  void ShowWarning(const QString& text, const QString& title) override {
    boxes.push_back({text, title});
  }

  QString temp;
  QStringList commands;
  std::vector<std::pair<QString, MciAnswer>> answers;
  bool mixer = true;
  std::map<MixerLine, VolumeControl> controls;
  std::vector<std::pair<MixerLine, uint32_t>> volumeWrites;
  bool mixerClosed = false;
  std::map<char, int> driveTypes;
  std::map<std::pair<QString, int32_t>, QByteArray> resources;
  std::map<QString, WindowId> windowsByTitle;
  WindowId classWindow = 0;
  std::map<WindowId, QString> titles;
  std::map<WindowId, QPoint> moves;
  std::vector<Box> boxes;
};

struct MciFixture : ::testing::Test {
  // platform is declared before mci, so it is destroyed after cMCI, whose destructor still sends
  // stop and close commands to it.
  MciFixture() { mci = std::make_unique<cMCI>(platform); }
  // Writes the bytes, "RIFF" by default, into the platform's temporary folder and returns the full
  // path. A failed open counts as a test failure rather than throwing.
  QString WriteFile(const QString& name, const QByteArray& bytes = "RIFF") {
    const QString path = platform.temp + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  QByteArray Read(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  }
  QStringList Titles() const {
    QStringList titles;
    for (const Box& box : platform.boxes) titles << box.title;
    return titles;
  }
  FakePlatform platform;
  std::unique_ptr<cMCI> mci;
};

TEST(MciErrorText, TableHasItsCodesAndNoOthers) {
  // Known codes map to their text, and codes between or outside them give no answer.
  EXPECT_EQ(MciErrorText(257), "Invalid Device ID");
  EXPECT_EQ(MciErrorText(270), "Bad Gnteger");
  EXPECT_EQ(MciErrorText(306), "Device Not Installed");
  EXPECT_EQ(MciErrorText(512), "Custom Driver Base");
  for (uint32_t missing : {0u, 258u, 283u, 285u, 313u, 350u, 511u}) {
    EXPECT_FALSE(MciErrorText(missing)) << missing;
  }
}

TEST_F(MciFixture, NewInstanceState) {
  // A new cMCI has the single alias "TheDevice", display format "m", errors hidden and no last
  // error, and has sent nothing.
  EXPECT_EQ(mci->MCI_DeviceID(), "TheDevice");
  EXPECT_EQ(mci->Aliases(), QStringList{"TheDevice"});
  EXPECT_EQ(mci->MCI_CDDisplayFormat(), "m");
  EXPECT_FALSE(mci->MCI_ShowErrors());
  EXPECT_EQ(mci->MCI_LastError(), 0);
  EXPECT_TRUE(platform.commands.isEmpty());
}

TEST_F(MciFixture, VolumesAreClampedToTheirOwnLine) {
  platform.controls[MixerLine::Speakers] = {1, 0, 65535};
  platform.controls[MixerLine::WaveOut] = {2, 100, 200};
  // Limits come from the controls found when cMCI is built, so the controls are scripted before
  // withMixer is constructed.
  cMCI withMixer(platform);
  EXPECT_EQ(withMixer.MCI_VolumeSystem_Max(), 65535);
  EXPECT_EQ(withMixer.MCI_VolumeWAVE_Min(), 100);
  EXPECT_EQ(withMixer.MCI_VolumeMIDI_Max(), 0);  // not found: limits stay 0
  // Each value is clamped to its own line's range: 70000 becomes 65535 and -5 becomes 0 on
  // Speakers, 99 becomes 100 on WaveOut, and 150 passes unchanged.
  withMixer.MCI_VolumeSystem(70000);
  withMixer.MCI_VolumeSystem(-5);
  withMixer.MCI_VolumeWAVE(150);
  withMixer.MCI_VolumeWAVE(99);
  withMixer.MCI_VolumeMIDI(10);  // no control, nothing written
  using W = std::pair<MixerLine, uint32_t>;
  EXPECT_EQ(platform.volumeWrites, (std::vector<W>{{MixerLine::Speakers, 65535},
                                                   {MixerLine::Speakers, 0},
                                                   {MixerLine::WaveOut, 150},
                                                   {MixerLine::WaveOut, 100}}));
}

TEST_F(MciFixture, DisplayFormat) {
  // A valid format is sent lower-cased and read back as it was given.
  mci->MCI_CDDisplayFormat("TMSF");
  EXPECT_EQ(platform.commands, QStringList{"set TheDevice time format tmsf"});
  EXPECT_EQ(mci->MCI_CDDisplayFormat(), "TMSF");

  // An unknown format sends nothing and afterwards reads back as "m".
  mci->MCI_CDDisplayFormat("FRAMES");
  EXPECT_EQ(mci->MCI_CDDisplayFormat(), "m");
  EXPECT_EQ(platform.commands.size(), 1);

  // When the set command fails, the format also reads "m", and no box appears while errors are
  // hidden.
  platform.answers.push_back({"set", {MciDeviceNotInstalled, {}}});
  mci->MCI_CDDisplayFormat("msf");
  EXPECT_EQ(mci->MCI_CDDisplayFormat(), "m");
  EXPECT_TRUE(platform.boxes.empty());

  // With errors shown, the failed command and then the bad value each give one box.
  mci->MCI_ShowErrors(true);
  mci->MCI_CDDisplayFormat("msf");
  mci->MCI_CDDisplayFormat("x");
  ASSERT_EQ(Titles(), (QStringList{"  Multimedia Error Occured", "  Invalid Property"}));
  EXPECT_EQ(platform.boxes[0].text,
            "The mciSendString function encountered the following error :\n\nDevice Not Installed");
  EXPECT_TRUE(platform.boxes[1].text.startsWith("MCI_CDDisplayFormat value can only be one of"));
}

TEST_F(MciFixture, ErrorMessagesAndTheirSilence) {
  mci->MCI_GetErrorMsg(306);
  EXPECT_TRUE(platform.boxes.empty());
  mci->MCI_ShowErrors(true);
  // A code missing from the table gives the unspecified-error box. Showing a message does not
  // change MCI_LastError.
  mci->MCI_GetErrorMsg(9999);
  ASSERT_EQ(platform.boxes.size(), 1u);
  EXPECT_EQ(platform.boxes[0].text, "The mciSendString function encountered an unspecified error.");
  EXPECT_EQ(platform.boxes[0].title, "  Unspecified Error Occured");
  EXPECT_EQ(mci->MCI_LastError(), 0);
}

TEST_F(MciFixture, NoBoxAtAllWhileErrorsAreHidden) {
  // Every command fails here, yet no call raises a box while errors are hidden. An empty device id
  // is ignored, so the alias stays.
  platform.answers.push_back({"", {MciDeviceNotInstalled, {}}});
  EXPECT_FALSE(mci->MCI_PlayWAVE_File(platform.temp + "/missing.wav"));
  EXPECT_FALSE(mci->MCI_PlayWAVE_File(WriteFile("a.wav")));
  EXPECT_FALSE(mci->MCI_PlayMIDI_RES("MIDI", 7));
  EXPECT_FALSE(mci->ExtractFromRES("", 1, ""));
  EXPECT_FALSE(mci->MCI_PlayCDAudio(1, "12"));
  EXPECT_FALSE(mci->MCI_CDDoorOpen());
  EXPECT_EQ(mci->MCI_CDStatus(), "");
  mci->MCI_DeviceID("");
  mci->MCI_CDDisplayFormat("bad");
  EXPECT_TRUE(platform.boxes.empty());
  EXPECT_EQ(mci->MCI_DeviceID(), "TheDevice");
  EXPECT_NE(mci->MCI_LastError(), 0);  // the missing resource
}

TEST_F(MciFixture, PlayingAFileOpensUnderTheAliasAndClosesWhatWasOpen) {
  const QString wave = WriteFile("chime.wav");
  ASSERT_TRUE(mci->MCI_PlayWAVE_File(wave));
  ASSERT_TRUE(mci->MCI_PlayMIDI_File(WriteFile("tune.mid")));
  // Opening the second file first stops and closes the alias the first one left open. Each open
  // joins the device type and the path with "!".
  EXPECT_EQ(platform.commands,
            (QStringList{"open waveaudio!" + wave + " alias TheDevice", "play TheDevice notify",
                         "stop TheDevice", "close TheDevice",
                         "open sequencer!" + platform.temp + "/tune.mid alias TheDevice",
                         "play TheDevice notify"}));

  mci->MCI_ShowErrors(true);
  // A missing file fails with a box giving its path and a short message.
  EXPECT_FALSE(mci->MCI_PlayWAVE_File(platform.temp + "/nope.wav"));
  ASSERT_EQ(Titles(), QStringList{"  File Not Found"});
  EXPECT_EQ(platform.boxes[0].text,
            platform.temp + "/nope.wav\n\nThe specified file does not exist.");
}

TEST_F(MciFixture, AnswerCodesThatCountAsSuccess) {
  const QString wave = WriteFile("w.wav");
  // MciOk, MciInvalidDeviceName and MciDuplicateAlias from open all count as played, while
  // MciDeviceNotInstalled and 275 fail.
  const std::vector<std::pair<uint32_t, bool>> cases = {{MciOk, true},
                                                        {MciInvalidDeviceName, true},
                                                        {MciDuplicateAlias, true},
                                                        {MciDeviceNotInstalled, false},
                                                        {275, false}};
  for (const auto& [code, played] : cases) {
    platform.answers = {{"open", {code, {}}}};
    EXPECT_EQ(mci->MCI_PlayWAVE_File(wave), played) << code;
  }
  // The door wants a clean 0.
  platform.driveTypes['E'] = 5;
  platform.answers = {{"Set cdaudio door", {MciInvalidDeviceName, {}}}};
  EXPECT_FALSE(mci->MCI_CDDoorClose());
  platform.answers.clear();
  EXPECT_TRUE(mci->MCI_CDDoorClose());
}

TEST_F(MciFixture, ResourcesAreExtractedOnceWhileTheirFileLasts) {
  platform.resources[{"WAVE", 101}] = "RIFF-bytes";
  // The resource is written to a file whose name starts with "MCI" in the temporary folder, and
  // that file is played.
  ASSERT_TRUE(mci->MCI_PlayWAVE_RES("WAVE", 101));
  const QString first = mci->CurrentMediaFile();
  EXPECT_TRUE(QFileInfo(first).fileName().startsWith("MCI"));
  EXPECT_EQ(QFileInfo(first).absolutePath(), platform.temp);
  EXPECT_EQ(Read(first), "RIFF-bytes");

  // Playing the same resource again reuses the extracted file while it still exists.
  ASSERT_TRUE(mci->MCI_PlayWAVE_RES("WAVE", 101));
  EXPECT_EQ(mci->CurrentMediaFile(), first);
  EXPECT_FALSE(mci->ExtractFromRES("WAVE", 1010, QString()));  // a key is no prefix match

  // Once the file is deleted, the next play extracts again under a new name.
  QFile::remove(first);
  ASSERT_TRUE(mci->MCI_PlayWAVE_RES("WAVE", 101));
  const QString second = mci->CurrentMediaFile();
  EXPECT_NE(second, first);
  EXPECT_EQ(Read(second), "RIFF-bytes");
  EXPECT_TRUE(platform.commands.contains("open waveaudio!" + second + " alias TheDevice"));
}

TEST_F(MciFixture, ExtractingIntoAGivenFileKeepsItsTailAndTheFile) {
  platform.resources[{"AVI", 3}] = "abc";
  const QString target = WriteFile("target.bin", "0123456789");
  // Writing into an existing file overwrites from the start without truncating, so "abc" over
  // "0123456789" leaves "abc3456789".
  ASSERT_TRUE(mci->ExtractFromRES("AVI", 3, target));
  EXPECT_EQ(Read(target), "abc3456789");
  EXPECT_FALSE(mci->ExtractFromRES("MIDI", 0, QString()));  // no such resource yet
  platform.resources[{"MIDI", 0}] = "m";
  // An empty target extracts into a temporary file, which becomes CurrentMediaFile.
  ASSERT_TRUE(mci->ExtractFromRES("MIDI", 0, QString()));
  const QString temporary = mci->CurrentMediaFile();

  // A target that cannot be written (a folder) fails every time, not only the first.
  const QString folder = platform.temp + "/folder";
  ASSERT_TRUE(QDir().mkpath(folder));
  platform.resources[{"AVI", 4}] = "d";
  EXPECT_FALSE(mci->ExtractFromRES("AVI", 4, folder));
  EXPECT_FALSE(mci->ExtractFromRES("AVI", 4, folder));
  // Failed extractions leave CurrentMediaFile on the last good temporary file.
  EXPECT_EQ(mci->CurrentMediaFile(), temporary);

  // Destroying cMCI deletes the temporary file it made, keeps the target the caller named, and
  // closes the mixer.
  mci.reset();
  EXPECT_FALSE(QFileInfo::exists(temporary));
  EXPECT_TRUE(QFileInfo::exists(target));
  EXPECT_TRUE(platform.mixerClosed);
}

TEST_F(MciFixture, FailuresInsideAMethodAreReportedWithTheirNumber) {
  mci->MCI_ShowErrors(true);
  // The missing resource fails inside ExtractFromRES, and the box names that method and the error
  // number. The same number becomes MCI_LastError.
  EXPECT_FALSE(mci->MCI_PlayAVI_RES("AVI", 9, "", false, false, 0));
  ASSERT_EQ(platform.boxes.size(), 1u);
  EXPECT_TRUE(
      platform.boxes[0].text.startsWith("cMCI.ExtractFromRES just encountered the following "
                                        "error :\n\nError Number = 326\nError Description = "));
  EXPECT_TRUE(platform.boxes[0].title.startsWith("  Error  -  "));
  EXPECT_EQ(mci->MCI_LastError(), 326);

  // A track count that is not a number gives 0 tracks and sets MCI_LastError to 13.
  platform.answers = {{"status TheDevice number", {MciOk, "twelve"}}};
  EXPECT_EQ(mci->MCI_CDNumberOfTracks(), 0);
  EXPECT_EQ(mci->MCI_LastError(), 13);
}

TEST_F(MciFixture, DriveTypesAndCdRomCount) {
  // CheckDriveType names these types as 2 Removable, 3 Fixed, 5 CD-ROM and 4 Remote. Type 0 and
  // the fake's default of 1 are Unknown, and 6 gives an empty name. Empty or two-letter input is
  // refused.
  platform.driveTypes = {{'A', 2}, {'C', 3}, {'D', 5}, {'E', 6}, {'F', 4}, {'G', 0}, {'H', 5}};
  const std::vector<std::pair<QString, QString>> cases = {{"", "Invalid Drive Letter"},
                                                          {"CD", "Invalid Drive Letter"},
                                                          {"A", "Removable"},
                                                          {"C", "Fixed"},
                                                          {"D", "CD-ROM"},
                                                          {"E", ""},
                                                          {"F", "Remote"},
                                                          {"G", "Unknown"},
                                                          {"Z", "Unknown"}};
  for (const auto& [letter, type] : cases)
    EXPECT_EQ(mci->CheckDriveType(letter), type) << letter.toStdString();
  // D and H are both type 5, so the count is 2.
  EXPECT_EQ(mci->CheckForCDROM(), 2);
}

TEST_F(MciFixture, CdPlayPicksItsRangeFromTheTrackCount) {
  platform.driveTypes['D'] = 5;
  struct Case {
    int16_t track;
    QString count;
    QString play;
  };
  // With 3 tracks, track 5 is pulled back to 3, tracks 1 and 3 play with "from" alone, and track 2
  // plays "from 2 to 3". An empty count plays from 0.
  const std::vector<Case> cases = {{5, "3", "play TheDevice from 3"},
                                   {1, "3", "play TheDevice from 1"},
                                   {3, "3", "play TheDevice from 3"},
                                   {2, "3", "play TheDevice from 2 to 3"},
                                   {2, "", "play TheDevice from 0"}};
  // Each play stops and closes the alias, opens the lower-cased drive with a colon, sets the time
  // format to "m" and then asks for the track count.
  for (const Case& c : cases) {
    platform.commands.clear();
    platform.answers = {{"status TheDevice number of tracks", {MciOk, c.count}}};
    ASSERT_TRUE(mci->MCI_PlayCDAudio(c.track, "D"));
    EXPECT_EQ(
        platform.commands,
        (QStringList{"stop TheDevice", "close TheDevice", "open d: type cdaudio alias TheDevice",
                     "set TheDevice time format m", "status TheDevice number of tracks", c.play}));
  }
  platform.commands.clear();
  // With no letter, the default cdaudio device is opened.
  ASSERT_TRUE(mci->MCI_PlayCDAudio(1, ""));
  EXPECT_EQ(platform.commands[2], "open cdaudio alias TheDevice");

  // A drive that is no CD-ROM is refused only when reported; a malformed letter always.
  EXPECT_TRUE(mci->MCI_PlayCDAudio(1, "C"));
  // Input that is not a single letter fails without sending any command, even while errors are
  // hidden.
  for (const QString& letter : {QString("12"), QString("5"), QString(" ")}) {
    platform.commands.clear();
    EXPECT_FALSE(mci->MCI_PlayCDAudio(1, letter));
    EXPECT_TRUE(platform.commands.isEmpty());
  }
  mci->MCI_ShowErrors(true);
  EXPECT_FALSE(mci->MCI_PlayCDAudio(1, "C"));
  EXPECT_FALSE(mci->MCI_PlayCDAudio(1, "CD"));
  EXPECT_EQ(Titles(), (QStringList{"  Invalid CD-ROM Drive", "  Invalid CD-ROM Drive"}));
  EXPECT_EQ(platform.boxes[0].text, "Drive letter specified is not a CD-ROM drive.");
  EXPECT_EQ(platform.boxes[1].text, "Invalid CD-ROM drive specified to play.");
}

TEST_F(MciFixture, DoorWithoutCdRom) {
  // No drive is scripted as a CD-ROM in this test.
  EXPECT_TRUE(mci->MCI_CDDoorClose());  // unreported: the command is still sent
  EXPECT_EQ(platform.commands, QStringList{"Set cdaudio door closed wait"});
  platform.commands.clear();
  mci->MCI_ShowErrors(true);
  // With errors shown, opening the door with no CD-ROM sends nothing and explains why in a box.
  EXPECT_FALSE(mci->MCI_CDDoorOpen());
  EXPECT_TRUE(platform.commands.isEmpty());
  ASSERT_EQ(Titles(), QStringList{"  No CD-ROM To Open"});
  EXPECT_EQ(platform.boxes[0].text,
            "There were no CD-ROM drives detected on your machine.\nCan't open CD-ROM door.");
  // Once D is a CD-ROM, opening the door first stops and closes the alias.
  platform.driveTypes['D'] = 5;
  EXPECT_TRUE(mci->MCI_CDDoorOpen());
  EXPECT_EQ(platform.commands,
            (QStringList{"stop TheDevice", "close TheDevice", "Set cdaudio door open wait"}));
}

TEST_F(MciFixture, StatusAndPosition) {
  // "true" from the ready query gives "Ready"; otherwise the mode answer is returned as it is.
  platform.answers = {{"status TheDevice ready", {MciOk, "true"}}};
  EXPECT_EQ(mci->MCI_CDStatus(), "Ready");
  platform.answers = {{"status TheDevice ready", {MciOk, "false"}},
                      {"status TheDevice mode", {MciOk, "not ready"}},
                      {"status TheDevice position track 4", {MciOk, "00:01:02:03"}},
                      {"status TheDevice number of tracks", {MciOk, "12"}}};
  EXPECT_EQ(mci->MCI_CDStatus(), "not ready");
  EXPECT_EQ(mci->MCI_CDPosition(true, 4), "00:01:02:03");
  EXPECT_EQ(mci->MCI_CDNumberOfTracks(), 12);
  // A failed status gives an empty position and 0 tracks. Without a track, the position query
  // names no track.
  platform.answers = {{"status", {MciDeviceNotInstalled, {}}}};
  EXPECT_EQ(mci->MCI_CDPosition(false, 0), "");
  EXPECT_EQ(platform.commands.last(), "status TheDevice position");
  EXPECT_EQ(mci->MCI_CDNumberOfTracks(), 0);
}

TEST_F(MciFixture, AviWindowIsNamedAndCentredUnlessPlayedInAParent) {
  const QString avi = WriteFile("clip.avi");
  // The window for a file is found by the file's name as its title, renamed to the given caption
  // and centred on screen. The play adds "repeat".
  platform.windowsByTitle["clip.avi"] = 7;
  ASSERT_TRUE(mci->MCI_PlayAVI_File(avi, "Intro", true, false, 0));
  EXPECT_EQ(platform.commands.last(), "play TheDevice notify repeat");
  EXPECT_EQ(platform.titles[7], "Intro");
  // (1024 - 321) / 2 = 351.5 -> 352, (769 - 240) / 2 = 264.5 -> 264: halves go to even.
  EXPECT_EQ(platform.moves[7], QPoint(352, 264));

  platform.windowsByTitle.clear();
  // With no title match, the window is found by its class. This call's flags differ, and the play
  // waits instead of notifying.
  platform.classWindow = 8;
  platform.resources[{"AVI", 1}] = "RIFF";
  ASSERT_TRUE(mci->MCI_PlayAVI_RES("AVI", 1, "", false, false, 0));
  EXPECT_EQ(platform.commands.last(), "play TheDevice wait");
  EXPECT_EQ(platform.titles.count(8), 0u);  // empty name: title unchanged
  EXPECT_EQ(platform.moves.count(8), 0u);

  // Given a parent window id, the device opens as a child of that window, and the class window is
  // not renamed.
  ASSERT_TRUE(mci->MCI_PlayAVI_File(avi, "Inside", true, true, 42));
  EXPECT_TRUE(platform.commands.contains("open AVIvideo!" + avi +
                                         " alias TheDevice parent 42 style child"));
  EXPECT_EQ(platform.titles.count(8), 0u);
}

TEST_F(MciFixture, AliasesAndTheirCloseOnDestruction) {
  mci->MCI_ShowErrors(true);
  // An empty id is refused with a box, and a new id is added after the existing aliases.
  mci->MCI_DeviceID("");
  ASSERT_EQ(Titles(), QStringList{"  Invlid Device ID"});
  mci->MCI_DeviceID("Second");
  EXPECT_EQ(mci->Aliases(), (QStringList{"TheDevice", "Second"}));
  platform.commands.clear();
  platform.answers = {{"", {MciDeviceNotInstalled, {}}}};
  // Destruction stops and closes every alias in order. Every command now fails, yet no further box
  // is raised.
  mci.reset();
  EXPECT_EQ(platform.commands,
            (QStringList{"stop TheDevice", "close TheDevice", "stop Second", "close Second"}));
  EXPECT_EQ(platform.boxes.size(), 1u);  // closing reports nothing
}

TEST_F(MciFixture, StopClearsTheOpenFlagSoTheNextPlayOpensAgain) {
  const QString wave = WriteFile("loop.wav");
  // MCI_Stop clears the open state, so the next play opens again without stopping and closing
  // first. MciDuplicateAlias from that open still counts as success.
  ASSERT_TRUE(mci->MCI_PlayWAVE_File(wave));
  ASSERT_TRUE(mci->MCI_Stop());
  platform.commands.clear();
  platform.answers = {{"open", {MciDuplicateAlias, {}}}};
  ASSERT_TRUE(mci->MCI_PlayWAVE_File(wave));
  EXPECT_EQ(platform.commands,
            (QStringList{"open waveaudio!" + wave + " alias TheDevice", "play TheDevice notify"}));
  // Pause and resume each send a single command on the alias.
  EXPECT_TRUE(mci->MCI_Pause());
  EXPECT_TRUE(mci->MCI_Resume());
  EXPECT_EQ(platform.commands.mid(2), (QStringList{"pause TheDevice", "resume TheDevice"}));
}

}  // namespace
}  // namespace kestrelon::ui
