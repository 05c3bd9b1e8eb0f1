// The configuration panel: the mapping between the settings and its controls, saving, the
// tray item, the file-type tree's clicks, the folder page and the assistant's cues.
#include "config/panel_cfg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>

#include "app/core/file_types.h"
#include "app/core/settings_store.h"
#include "config/bubble.h"
#include "config/panel_cfg_layout.h"
#include "platform/program_files.h"
#include "platform/program_folder.h"
#include "program/tray_commands.h"
#include "tests/gui/gui_test_support.h"
#include "tests/support/ordinary_user_files.h"
#include "ui/dirtree/dir_tree.h"

namespace kestrelon::config {
namespace {

namespace fs = std::filesystem;

// Reads a little-endian signed 16-bit word from the saved settings bytes: 0xFF 0xFF gives -1. The
// offset must leave room for a second byte.
int16_t WordAt(const std::string& bytes, std::size_t offset) {
  return static_cast<int16_t>(static_cast<uint8_t>(bytes[offset]) |
                              (static_cast<uint8_t>(bytes[offset + 1]) << 8));
}

// Each test gets a fresh program folder set as the program folder, program state reset to its
// starting values, and a recorder that collects shown messages into recorder.messages.
struct PanelFixture : ::testing::Test {
  PanelFixture() {
    testing::App();
    folder = testing::FreshTestFolder("program");
    OverrideProgramFolder(folder);
    testing::ResetProgramState();
    recorder.Install();
  }
  ~PanelFixture() override {
    // The panel and the bubble are singletons. Closing them and settling the event loop lets the
    // next test start with Instance() returning null, as the tests that close the panel expect.
    for (QWidget* window :
         {static_cast<QWidget*>(PanelCfg::Instance()), static_cast<QWidget*>(Bubble::Instance())})
      if (window) window->close();
    testing::Settle();
    ResetServices();
  }
  static PanelCfg* Panel() { return PanelCfg::Instance(); }
  template <typename Control>
  static Control* Find(const char* name) {
    // A missing control fails the test with its object name but still returns null to the caller.
    Control* control = Panel()->findChild<Control*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  static QCheckBox* Check(const char* name) { return Find<QCheckBox>(name); }
  static QRadioButton* Option(const char* name) { return Find<QRadioButton>(name); }
  static LinkLabel* Link(const char* name) { return Find<LinkLabel>(name); }
  // Emitting clicked acts as a press on the link, so the panel's handlers run at once, inside this
  // call.
  static void Click(const char* link) { emit Link(link)->clicked(); }
  // Label4 is the header that shows the title of the page in view.
  static std::string Title() { return Find<QLabel>("Label4")->text().toStdString(); }
  // With no bubble open the title is empty, so tests can check that the assistant said nothing.
  static std::string BubbleTitle() {
    return Bubble::Instance()
               ? Bubble::Instance()->findChild<QLabel*>("Label1")->text().toStdString()
               : "";
  }
  // The saved settings file sits in the fixture's fresh folder, so its existence shows whether a
  // save happened.
  std::string SettingsPath() const { return folder + files::SettingsFile; }

  std::string folder;
  testing::Recorder recorder;
};

// One row of the mapping: a stored value, what the control shows after the load, and what the
// store gives back.
struct MappingCase {
  const char* name;
  void (*store)(ProgramSettings&);
  const char* control;
  int shown;  // a check box or option: 1 checked, 0 not; the slider: its value
  int16_t (*stored)(const ProgramSettings&);
  int16_t storedAfterLoad;  // in the settings at once, before any store
  // Value in the settings after GetAllOptions has written the controls back.
  int16_t storedBack;
};

class OptionMapping : public PanelFixture, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(OptionMapping, LoadShowsAndStoreGivesBack) {
  const MappingCase& c = GetParam();
  // The value must be stored before ShowPanel, since showing the panel loads the controls from the
  // settings.
  c.store(State().settings);
  PanelCfg::ShowPanel();
  QWidget* control = Panel()->findChild<QWidget*>(c.control);
  ASSERT_NE(control, nullptr) << c.control;
  // The slider is compared by value; every other control is treated as a checkable button, checked
  // exactly when shown is 1.
  if (auto* slider = qobject_cast<QSlider*>(control)) {
    EXPECT_EQ(slider->value(), c.shown);
  } else {
    EXPECT_EQ(static_cast<QAbstractButton*>(control)->isChecked(), c.shown == 1);
  }
  // Shows what loading alone does to the settings. ScanThreads 10 already reads 256 here, while
  // CustomTypesScan -1 stays -1 until the store turns it into 1.
  EXPECT_EQ(c.stored(State().settings), c.storedAfterLoad);
  Panel()->GetAllOptions();
  EXPECT_EQ(c.stored(State().settings), c.storedBack);
}

// These macros make captureless lambdas, which convert to the plain function pointers MappingCase
// holds.
#define STORE(field, value) [](ProgramSettings& s) { s.field = value; }
#define READ(field) [](const ProgramSettings& s) -> int16_t { return s.field; }

// Thread counts are clamped: 10 and 63 become 256, 64 stays and 2000 becomes 1024. Switches that
// hold 1 rather than True16 show unchecked and come back False16. Check23 shows the inverse of
// LiveStatisticOff. An unknown manner, 7, shows Option9 and is stored back as 0.
INSTANTIATE_TEST_SUITE_P(
    PanelCfg, OptionMapping,
    ::testing::Values(MappingCase{"ThreadsBelowRangeBecome256", STORE(ScanThreads, 10), "Slider1",
                                  256, READ(ScanThreads), 256, 256},
                      MappingCase{"ThreadsJustBelowRange", STORE(ScanThreads, 63), "Slider1", 256,
                                  READ(ScanThreads), 256, 256},
                      MappingCase{"ThreadsAtTheBottomStay", STORE(ScanThreads, 64), "Slider1", 64,
                                  READ(ScanThreads), 64, 64},
                      MappingCase{"ThreadsAboveRangeBecome1024", STORE(ScanThreads, 2000),
                                  "Slider1", 1024, READ(ScanThreads), 1024, 1024},
                      MappingCase{"CustomTypesStoredAsMinusOneSavedAsOne",
                                  STORE(CustomTypesScan, -1), "Option3", 1, READ(CustomTypesScan),
                                  -1, 1},
                      MappingCase{"ComprehensiveChoiceStoresZero", STORE(CustomTypesScan, 0),
                                  "Option2", 1, READ(CustomTypesScan), 0, 0},
                      MappingCase{"ComprehensiveFlagFollowsTheChoice", STORE(CustomTypesScan, 5),
                                  "Option2", 0, READ(ComprehensiveScan), True16, False16},
                      MappingCase{"LiveStatisticOffAsOneIsUncheckedAndSavedAsMinusOne",
                                  STORE(LiveStatisticOff, 1), "Check23", 0, READ(LiveStatisticOff),
                                  1, True16},
                      MappingCase{"LiveStatisticOnIsChecked", STORE(LiveStatisticOff, 0), "Check23",
                                  1, READ(LiveStatisticOff), 0, False16},
                      MappingCase{"ASoundSwitchOfOneIsNotTrue", STORE(SoundScanStart, 1), "Check8",
                                  0, READ(SoundScanStart), 1, False16},
                      MappingCase{"UnarchiverOfOneIsNotTrue", STORE(UseUnarchiver, 1), "Check24", 0,
                                  READ(UseUnarchiver), 1, False16},
                      MappingCase{"RudeMannerSelectsItsOption", STORE(AssistantManner, 2),
                                  "Option11", 1, READ(AssistantManner), 2, 2},
                      MappingCase{"UnknownMannerLeavesPolite", STORE(AssistantManner, 7), "Option9",
                                  1, READ(AssistantManner), 7, 0},
                      MappingCase{"AllDrivesOnlyWhenMinusOne", STORE(ScanAllFixedDrives, 1),
                                  "Option8", 1, READ(ScanAllFixedDrives), 1, False16},
                      MappingCase{"UpxDecodeOff", STORE(UpxDecode, 0), "CheckUPX0", 0,
                                  READ(UpxDecode), 0, False16}),
    [](const ::testing::TestParamInfo<MappingCase>& param) {
      // The row name is the test name, so each must be unique and made of identifier characters.
      return std::string(param.param.name);
    });

// Loaded zeros leave the dependent check boxes disabled. With custom types chosen and not every
// fixed drive scanned, both the file-type link Label8 and the folder link Label17 are enabled.
TEST_F(PanelFixture, LoadEnablesWhatTheLoadedChoicesAllow) {
  State().settings.CreateScanReports = 0;
  State().settings.CreateSystemReports = 0;
  State().settings.UpxDecode = 0;
  State().settings.CustomTypesScan = 1;
  State().settings.ScanAllFixedDrives = 0;
  PanelCfg::ShowPanel();
  for (const char* name : {"Check17", "Check18", "Check19", "Check22", "CheckUPX1", "CheckUPX4"})
    EXPECT_FALSE(Check(name)->isEnabled()) << name;
  EXPECT_TRUE(Link("Label17")->isEnabled());
  EXPECT_TRUE(Link("Label8")->isEnabled());
  EXPECT_EQ(Find<QLabel>("Label34")->text(), "(User File types)");
  // Every opening starts on the Scan page, with Option4 chosen whatever was picked before.
  EXPECT_EQ(Panel()->VisiblePage(), Panel()->PageWidget(PanelCfg::Page::Scan));
  EXPECT_EQ(Title(), "Drives and File Types");
  EXPECT_TRUE(Option("Option4")->isChecked());

  // Clicking these three controls enables their dependents again. Choosing Option2 disables the
  // custom file-type link and changes the caption in Label34.
  Check("Check16")->click();
  Check("CheckUPX0")->click();
  Option("Option2")->click();
  EXPECT_TRUE(Check("Check18")->isEnabled());
  EXPECT_TRUE(Check("CheckUPX3")->isEnabled());
  EXPECT_FALSE(Link("Label8")->isEnabled());
  EXPECT_EQ(Find<QLabel>("Label34")->text(), "(KES default file types)");
}

TEST_F(PanelFixture, PageLinksStoreTheControlsAndShowTheirPage) {
  PanelCfg::ShowPanel();
  const std::vector<std::tuple<const char*, PanelCfg::Page, const char*>> links = {
      {"Label20", PanelCfg::Page::Engine, "Scan Engine Settings"},
      {"Label22", PanelCfg::Page::Upx, "KES Decrunch: UPX"},
      {"Label15", PanelCfg::Page::Logfiles, "Activity Log Files"},
      {"Label13", PanelCfg::Page::Sound, "Sound & Voice Settings"},
      {"Label11", PanelCfg::Page::Assi, "Live Assistant Settings"},
      {"Label7", PanelCfg::Page::Web, "Website & Help Forum"},
      {"Label25", PanelCfg::Page::About, "About and Version Info"},
      {"Label19", PanelCfg::Page::Scan, "Drives and File Types"}};
  for (const auto& [link, page, title] : links) {
    // Check8 is flipped before each link so every click has a new value to store. The check below
    // then proves each page link wrote the controls into the settings.
    Check("Check8")->setChecked(!Check("Check8")->isChecked());
    Click(link);
    EXPECT_EQ(Panel()->VisiblePage(), Panel()->PageWidget(page)) << link;
    EXPECT_EQ(Title(), title);
    EXPECT_EQ(State().settings.SoundScanStart, Check("Check8")->isChecked() ? True16 : False16);
  }
  // With the state reset, the About page's program version reads 1.0.8.
  EXPECT_EQ(Find<QLabel>("Label51")->text(), "1.0.8");
  EXPECT_EQ(Bubble::Instance(), nullptr);  // the polite manner greets nobody
}

TEST_F(PanelFixture, SaveWritesTheControlsAndTheTreeThenClosesAndLetsGoOfTheTree) {
  PanelCfg::ShowPanel();
  Check("Check8")->setChecked(false);    // SoundScanStart, offset 8
  Option("Option11")->setChecked(true);  // AssistantManner 2, offset 26
  Option("Option7")->setChecked(true);   // quarantine moving, never stored
  // Choosing custom types enables Label8, which opens the file-type page used next.
  Option("Option3")->click();
  Click("Label8");
  PanelCfg* panel = Panel();
  FileTypeTreeModel model = panel->FileTypes().Model();
  // The "drivers" category off through its state image.
  QTreeWidget* tree = Find<QTreeWidget>("TreeView1");
  QTreeWidgetItem* drivers = panel->FileTypes().Item("drivers");
  // The click lands on the state image of the "drivers" row, which turns that category off.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                    panel->FileTypes().StateImageRect(drivers).center());
  // Label1 saves, then closes. Settling lets the close finish, so the instance is gone.
  Click("Label1");
  testing::Settle();
  EXPECT_EQ(PanelCfg::Instance(), nullptr);

  const std::string bytes = testing::ReadFile(SettingsPath());
  // The file is 483 bytes. File-type flags are words from offset 158, entry i at 158 + 2 * i: SYS
  // (7) and VXD (8) went off with the drivers category, and MSG (26) kept its earlier value.
  ASSERT_EQ(bytes.size(), 483u);
  EXPECT_EQ(WordAt(bytes, 8), 0);
  EXPECT_EQ(WordAt(bytes, 26), 2);
  EXPECT_EQ(WordAt(bytes, 154), 1);                 // custom types
  EXPECT_EQ(WordAt(bytes, 158), True16);            // EXE
  EXPECT_EQ(WordAt(bytes, 158 + 2 * 7), False16);   // SYS
  EXPECT_EQ(WordAt(bytes, 158 + 2 * 8), False16);   // VXD
  EXPECT_EQ(WordAt(bytes, 158 + 2 * 26), False16);  // MSG, as it was
  // The quarantine choice lives only in the program state and is not in the file.
  EXPECT_TRUE(State().quarantineMoveEnabled);

  // The closed panel's tree is no longer asked: a later save keeps the flags as they are.
  State().fileTypes.entries[7].enabled = True16;
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(WordAt(testing::ReadFile(SettingsPath()), 158 + 2 * 7), True16);
}

TEST_F(PanelFixture, AFailedSaveSaysSoKeepsTheOldFileAndTheOpenPanel) {
  // Writes a baseline file, so the failed save can be compared against it byte for byte.
  ASSERT_TRUE(SaveSettings());
  const std::string before = testing::ReadFile(SettingsPath());
  PanelCfg::ShowPanel();
  Check("Check8")->setChecked(false);
  {
    // Files are limited to 100 bytes while this scope lasts, so writing the 483-byte file fails.
    // The limit ends before settling.
    testing::FileSizeLimit fullDisk(100);
    Click("Label1");
  }
  testing::Settle();

  // Exactly one message is recorded. It starts with "Kestrelon|" and names KESTRELON.CFG; the old
  // file is unchanged and the panel stays open.
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.messages[0].substr(0, 10), "Kestrelon|");
  EXPECT_NE(recorder.messages[0].find("KESTRELON.CFG"), std::string::npos);
  EXPECT_EQ(testing::ReadFile(SettingsPath()), before);
  EXPECT_NE(PanelCfg::Instance(), nullptr);
}

TEST_F(PanelFixture, CancelKeepsWhatPageLinksStoredButWritesNothing) {
  PanelCfg::ShowPanel();
  Check("Check8")->setChecked(false);
  Option("Option7")->setChecked(true);
  // The page link stores the controls into the settings, so Cancel (Label2) cannot undo those
  // values, although it writes no file.
  Click("Label20");
  Click("Label2");
  testing::Settle();
  EXPECT_EQ(PanelCfg::Instance(), nullptr);
  EXPECT_FALSE(fs::exists(SettingsPath()));
  EXPECT_EQ(State().settings.SoundScanStart, False16);
  EXPECT_TRUE(State().quarantineMoveEnabled);

  PanelCfg::ShowPanel();
  // Reopening loads Check8 from the value the page link stored.
  EXPECT_TRUE(Option("Option4")->isChecked());  // every opening starts at "repair"
  EXPECT_FALSE(Check("Check8")->isChecked());
}

TEST_F(PanelFixture, TrayItemOpensThePanelAndASecondClickRaisesIt) {
  gui::TrayMenu tray;
  program::AttachToTray(tray);
  tray.Control("KES_MENU_CONFIG")->onClick();
  PanelCfg* first = PanelCfg::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->windowTitle(), "Kestrelon AntiVirus Configuration");
  // The panel opens at a fixed 465 by 497 pixels.
  EXPECT_EQ(first->size(), QSize(465, 497));
  Click("Label20");
  // A second click reuses the open panel without reloading it, so it stays on the Engine page
  // chosen before.
  tray.Control("KES_MENU_CONFIG")->onClick();
  EXPECT_EQ(PanelCfg::Instance(), first);
  EXPECT_EQ(first->VisiblePage(), first->PageWidget(PanelCfg::Page::Engine));  // not reloaded
}

TEST_F(PanelFixture, StateImageClickTogglesAndATextClickOnlySelects) {
  State().settings.CustomTypesScan = 1;
  PanelCfg::ShowPanel();
  Click("Label8");
  const FileTypeTree& types = Panel()->FileTypes();
  QTreeWidget* tree = Find<QTreeWidget>("TreeView1");
  QTreeWidgetItem* inet = types.Item("inet");
  const QRect image = types.StateImageRect(inet);
  ASSERT_TRUE(image.isValid());
  ASSERT_TRUE(tree->visualItemRect(inet).contains(image));

  // A point 30 pixels right of the state image, on the same row, lies in the item's text.
  const QPoint text(image.right() + 30, image.center().y());
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, text);
  EXPECT_EQ(tree->currentItem(), inet);
  // Clicking the text only selects the row; inet stays partly checked.
  EXPECT_EQ(types.Model().Node(types.Model().Find("inet")).state, NodeState::Some);

  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, image.center());
  // Clicking the image fills inet. The root becomes All as well, so inet was the only partial
  // category, and the tooltip follows the new state.
  EXPECT_EQ(types.Model().Node(types.Model().Find("inet")).state, NodeState::All);
  EXPECT_EQ(types.Model().Node(FileTypeTreeModel::Root).state, NodeState::All);
  EXPECT_EQ(inet->toolTip(0), "All");
}

TEST_F(PanelFixture, RudeMannerWarnsOnlyWhenTheUserChoosesIt) {
  State().settings.AssistantManner = 2;
  PanelCfg::ShowPanel();
  EXPECT_TRUE(Option("Option11")->isChecked());
  // Loading the rude manner from the settings raises no bubble; opening the assistant page with
  // Label11 brings the greeting.
  EXPECT_EQ(Bubble::Instance(), nullptr);
  Click("Label11");
  EXPECT_EQ(BubbleTitle(), "WOW! I CAN SEE YOU !");
  // The greeting is closed and settled first, so the next title comes from a new bubble.
  Bubble::Instance()->close();
  testing::Settle();
  Option("Option9")->click();
  // Choosing Option9 and then Option11 again counts as the user's choice, and the warning appears.
  Option("Option11")->click();
  EXPECT_EQ(BubbleTitle(), "Hey jerk...");
}

// Keys go to the control that has the focus. A page that is shown gives it to its first control
// (the tree on the folder page); a control of a page put away never keeps it, or an arrow key
// would change an option on a page the user no longer sees.
TEST_F(PanelFixture, KeysActOnThePageInViewOnly) {
  PanelCfg::ShowPanel();
  const auto press = [](Qt::Key key) {
    // Keys go to the panel's focus widget, or to the panel when nothing has focus.
    QWidget* target = Panel()->focusWidget() ? Panel()->focusWidget() : Panel();
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
  };
  Option("Option8")->setFocus(Qt::MouseFocusReason);  // as the pointer chooses it
  // Choosing Option8 turns off scanning every fixed drive and enables the folder link Label17.
  Option("Option8")->click();
  Click("Label17");
  EXPECT_EQ(Panel()->focusWidget(), Panel()->Folders()->Tree());
  // Up goes to the folder tree, which took the focus, and not to the radio group. Option8 stays
  // chosen.
  press(Qt::Key_Up);
  EXPECT_TRUE(Option("Option8")->isChecked());
  EXPECT_TRUE(Link("Label17")->isEnabled());

  // After each page link, the focus is either nowhere or inside the page now in view.
  for (const char* link : {"Label20", "Label22", "Label15", "Label13", "Label11", "Label7",
                           "Label25", "Label19", "Label17"}) {
    Click(link);
    QWidget* focused = Panel()->focusWidget();
    EXPECT_TRUE(focused == nullptr || Panel()->VisiblePage()->isAncestorOf(focused))
        << link << ": the keys go to " << focused->objectName().toStdString();
  }
  Click("Label1");
  // The save writes the Option8 choice as False16.
  EXPECT_EQ(State().settings.ScanAllFixedDrives, False16);
}

// The folder page over one fixed drive: a scratch folder.
struct FolderPage : PanelFixture {
  // The only fixed drive is a fresh scratch folder. Turning off scanning every drive allows the
  // folder page, which Label17 then opens.
  FolderPage() {
    drive = testing::FreshTestFolder("drive");
    State().fixedDrives.roots = {drive};
    State().settings.ScanAllFixedDrives = 0;
    PanelCfg::ShowPanel();
    Click("Label17");
  }
  // Opens the nodes along `relative` below the drive and clicks the last one.
  void ClickFolder(const std::string& relative) {
    // The first top-level node is the drive itself.
    QTreeWidgetItem* node = Panel()->Folders()->Tree()->topLevelItem(0);
    ASSERT_NE(node, nullptr);
    std::string done;
    for (const auto& part : fs::path(relative)) {
      // Each node is expanded before searching, so its children are listed. Names match
      // case-insensitively.
      node->setExpanded(true);
      QTreeWidgetItem* next = nullptr;
      for (int i = 0; i < node->childCount(); ++i)
        if (node->child(i)->text(0).compare(QString::fromStdString(part.string()),
                                            Qt::CaseInsensitive) == 0)
          next = node->child(i);
      ASSERT_NE(next, nullptr) << part;
      node = next;
    }
    // As the pointer does: the press selects the node, the click follows.
    Panel()->Folders()->Tree()->setCurrentItem(node);
    emit Panel()->Folders()->Tree()->itemClicked(node, 0);
  }
  std::string drive;
};

TEST_F(FolderPage, SetDriveAndPathStoresTheFolderSavesAndReturns) {
  fs::create_directories(drive + "data/inner");
  ClickFolder("data");
  EXPECT_EQ(Title(), "KES Custom Scan Path");
  EXPECT_TRUE(Link("Label14")->isEnabled());
  EXPECT_EQ(Find<QLabel>("Label12")->text().toStdString(), drive + "data/");
  // Label14, "Set Drive & Path", stores the path with a trailing slash, saves the 483-byte file
  // and goes back to the Scan page. The stored field is blank-padded, hence TrimBlanks.
  Click("Label14");
  EXPECT_EQ(State().customScanPath, drive + "data/");
  EXPECT_EQ(TrimBlanks(State().settings.CustomScanFolder), drive + "data/");
  EXPECT_EQ(testing::ReadFile(SettingsPath()).size(), 483u);
  EXPECT_EQ(Panel()->VisiblePage(), Panel()->PageWidget(PanelCfg::Page::Scan));
  EXPECT_EQ(Title(), "Drives and File Types");
}

TEST_F(FolderPage, AFolderThatCannotBeReadDisablesTheLinkAndTheAssistantSaysSo) {
  fs::create_directories(drive + "gone");
  fs::create_directories(drive + "here");
  // Expanding lists "gone" first. Removing it afterwards leaves a node whose folder no longer
  // exists.
  Panel()->Folders()->Tree()->topLevelItem(0)->setExpanded(true);
  fs::remove(drive + "gone");
  ClickFolder("gone");
  EXPECT_FALSE(Link("Label14")->isEnabled());
  EXPECT_EQ(BubbleTitle(), "Drive is not ready !");
  ClickFolder("here");
  EXPECT_TRUE(Link("Label14")->isEnabled());
}

// As an ordinary user, opening a folder that holds one the user may not read (as / holds /root)
// reads that child ahead without a word; the child itself is not ready once chosen.
TEST_F(FolderPage, OpeningAFolderTestsItAndNotTheChildrenItReadsAhead) {
  fs::create_directories(drive + "private/inside");
  fs::create_directories(drive + "public");
  // No permissions on "private". The restart of the folder page with Label17 lists the drive with
  // its folders.
  fs::permissions(drive + "private", fs::perms::none);
  Click("Label17");  // lists the drive again, now with its folders
  {
    // Permissions bind only inside this scope, as an ordinary user.
    const testing::OrdinaryUserFiles asUser;
    Panel()->Folders()->Tree()->topLevelItem(0)->setExpanded(true);
    EXPECT_EQ(BubbleTitle(), "");
    EXPECT_TRUE(Link("Label14")->isEnabled());
    EXPECT_EQ(Find<QLabel>("Label12")->text().toStdString(), drive);
    ClickFolder("private");
    EXPECT_FALSE(Link("Label14")->isEnabled());
    EXPECT_EQ(BubbleTitle(), "Drive is not ready !");
  }
  // Full permissions are given back so the scratch folder can be cleared later.
  fs::permissions(drive + "private", fs::perms::owner_all);
}

// The keys choose a folder as a click does: the label shows it, "Set Drive && Path" takes it,
// and one that cannot be read is reported.
TEST_F(FolderPage, AFolderSelectedWithTheKeysIsTheOneSetDriveAndPathTakes) {
  fs::create_directories(drive + "first");
  fs::create_directories(drive + "locked");
  fs::create_directories(drive + "second");
  fs::permissions(drive + "locked", fs::perms::none);
  Click("Label17");
  ClickFolder("first");
  QTreeWidget* tree = Panel()->Folders()->Tree();
  const auto press = [tree](Qt::Key key, const QString& text = {}) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(tree, &event);
  };
  {
    const testing::OrdinaryUserFiles asUser;
    // Down moves from "first" to "locked". Since this happens as an ordinary user, "locked" cannot
    // be read and is reported.
    press(Qt::Key_Down);
  }
  EXPECT_EQ(Find<QLabel>("Label12")->text().toStdString(), drive + "locked/");
  EXPECT_FALSE(Link("Label14")->isEnabled());
  EXPECT_EQ(BubbleTitle(), "Drive is not ready !");
  // Permissions are given back before the next key. Typing "s" then jumps to "second", which can
  // be read, so the link comes back.
  fs::permissions(drive + "locked", fs::perms::owner_all);
  press(Qt::Key_S, "s");
  EXPECT_EQ(Find<QLabel>("Label12")->text().toStdString(), drive + "second/");
  ASSERT_TRUE(Link("Label14")->isEnabled());
  Click("Label14");
  EXPECT_EQ(State().customScanPath, drive + "second/");
}

TEST_F(FolderPage, AFolderLongerThanTheStoredFieldIsRefusedWithAMessage) {
  std::string relative;
  // Parts of 60 "d"s joined by slashes add 61 characters each, until drive plus path is longer
  // than CustomScanFolderLength.
  while (drive.size() + relative.size() <= CustomScanFolderLength)
    relative += (relative.empty() ? "" : "/") + std::string(60, 'd');
  fs::create_directories(drive + relative);
  ClickFolder(relative);
  ASSERT_TRUE(Link("Label14")->isEnabled());
  const std::string before = State().settings.CustomScanFolder;
  Click("Label14");
  // One message, naming 255, refuses the path. The stored folder and customScanPath keep their
  // values, no file is written, and the folder page stays open.
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_NE(recorder.messages[0].find("255"), std::string::npos);
  EXPECT_EQ(State().settings.CustomScanFolder, before);
  EXPECT_EQ(State().customScanPath, "/");
  EXPECT_FALSE(fs::exists(SettingsPath()));
  EXPECT_EQ(Title(), "KES Custom Scan Path");
}

TEST_F(PanelFixture, ClicksThatArriveWhileTheDrivesAreReadDoNotRunInside) {
  State().settings.ScanAllFixedDrives = 0;
  PanelCfg::ShowPanel();
  // Served by the folder page while it waits to list the drives.
  QTimer::singleShot(0, Panel(), [] {
    Click("Label20");
    Click("Label17");
    Click("Label2");
  });
  Click("Label17");
  testing::Settle();
  // None of the queued clicks took effect, Cancel included: the panel is still open on the drives
  // page with its prompt.
  ASSERT_NE(PanelCfg::Instance(), nullptr);
  EXPECT_EQ(Panel()->VisiblePage(), Panel()->PageWidget(PanelCfg::Page::Drives));
  EXPECT_EQ(Find<QLabel>("Label16")->text(), "Please select a drive or a directory");
}

// The text a label draws, in the coordinates of `box`.
QRect DrawnText(const QLabel& label, const QWidget& box) {
  // Asks the label's style where its text is drawn, using the label's font, contents rectangle,
  // alignment and text, then maps that rectangle into `box`.
  const QRect text = label.style()->itemTextRect(
      label.fontMetrics(), label.contentsRect(),
      QStyle::visualAlignment(label.layoutDirection(), label.alignment()), label.isEnabled(),
      label.text());
  return text.translated(label.mapTo(&box, QPoint(0, 0)));
}

// Each version stands the same clear distance after its caption.
TEST_F(PanelFixture, EveryVersionKeepsTheSameGapAfterItsCaption) {
  State().interfaceVersionText = "1.0.8";
  State().engineVersionText = "1.0.5";
  State().patternVersionText = "1.0.0";
  PanelCfg::ShowPanel();
  Click("Label25");
  testing::Settle();
  const std::pair<const char*, const char*> rows[] = {{"Program Version:", "Label51"},
                                                      {"Engine Version:", "Label52"},
                                                      {"Pattern Version:", "Label53"}};
  for (const auto& [caption, value] : rows) {
    QLabel* shown = Find<QLabel>(value);
    auto* box = shown->parentWidget();
    QLabel* label = nullptr;
    for (QLabel* candidate : box->findChildren<QLabel*>())
      if (candidate->text() == caption) label = candidate;
    ASSERT_NE(label, nullptr) << caption;
    // QRect's right() is inclusive, so one pixel is added. The gap counts the blank pixels between
    // caption and value.
    const int gap = DrawnText(*shown, *box).left() - (DrawnText(*label, *box).right() + 1);
    EXPECT_EQ(gap, panel_cfg_layout::CaptionValueGap) << caption;
    // Caption and value also share a vertical centre.
    EXPECT_EQ(DrawnText(*shown, *box).center().y(), DrawnText(*label, *box).center().y())
        << caption;
  }
}

TEST_F(PanelFixture, HoverUnderlinesOneLinkAtATime) {
  PanelCfg::ShowPanel();
  emit Link("Label19")->hovered();
  EXPECT_TRUE(Link("Label19")->Underlined());
  // Hovering a second link clears the underline on the first.
  emit Link("Label1")->hovered();
  EXPECT_FALSE(Link("Label19")->Underlined());
  EXPECT_TRUE(Link("Label1")->Underlined());
  // A move over the panel at (300, 20) takes every underline away.
  QMouseEvent move(QEvent::MouseMove, QPointF(300, 20), QPointF(300, 20), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Panel(), &move);
  EXPECT_FALSE(Link("Label1")->Underlined());
}

}  // namespace
}  // namespace kestrelon::config
