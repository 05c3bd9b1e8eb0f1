#include "tray_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPointer>

#include "gui_test_support.h"
#include "panel_scan.h"
#include "scan_commands.h"

namespace kestrelon::gui {
namespace {

using testing::App;

struct WithApp {
  WithApp() { App(); }
};

struct TrayFixture : ::testing::Test, WithApp {
  TrayFixture() {
    tray.PrepareCaptions();
    tray.SetPopupRunner([this](QMenu& popup) {
      ++popups;
      if (chosen.empty()) return;
      QAction* action = Find(popup, chosen);
      ASSERT_NE(action, nullptr) << chosen;
      action->trigger();
    });
    tray.SetExitHandler([this] { ++exits; });
  }
  static QAction* Find(QMenu& popup, const std::string& name) {
    return popup.findChild<QAction*>(QString::fromStdString(name));
  }
  // The popup's entries in order: "[Title]" for a section, "-" for a plain separator, "*" in
  // front of the bold default item, "@" behind an item with an icon.
  static std::vector<std::string> Entries(QMenu& popup) {
    std::vector<std::string> entries;
    for (QAction* action : popup.actions()) {
      if (action->isSeparator()) {
        entries.push_back(action->text().isEmpty() ? "-"
                                                   : "[" + action->text().toStdString() + "]");
        continue;
      }
      std::string entry = (action->font().bold() ? "*" : "") + action->text().toStdString();
      if (!action->icon().isNull()) entry += "@";
      entries.push_back(entry);
    }
    return entries;
  }
  TrayMenu tray;
  std::string chosen;
  int popups = 0;
  int exits = 0;
};

TEST_F(TrayFixture, StartUpCaptionsFollowTheMarkUp) {
  EXPECT_EQ(tray.CaptionOf("KES_MENU_SCAN_01"), "{IMG:4|Default}Default System Scan");
  EXPECT_EQ(tray.CaptionOf("KES_MENU_SOUND"), "{IMG:10|TIP:Sound on/off}Turn all sounds off");
  EXPECT_EQ(tray.CaptionOf("KES_MENU_LEFT"),
            "{SIDEBAR:TEXT|ID:KES_MENU_LEFT|CAPTION:Kestrelon AntiVirus TRZ|FSIZE:12|MINFONTSIZE:9"
            "|FCOLOR:16777215|WIDTH:16|BCOLOR:65280|FONT:Tahoma|Bold|Gradient}");
  EXPECT_EQ(tray.MenuImages().size(), 14u);
  for (const QIcon& icon : tray.MenuImages()) EXPECT_FALSE(icon.isNull());
}

TEST_F(TrayFixture, PopupShowsEveryItemInOrder) {
  std::unique_ptr<QMenu> popup(tray.BuildPopup());
  EXPECT_EQ(Entries(*popup), (std::vector<std::string>{
                                 "[Scan System]",
                                 "*Default System Scan@",
                                 "Custom System Scan (settings)@",
                                 "Custom System Scan (all files)@",
                                 "Full System Scan (all files)@",
                                 "[KES Power Toys]",
                                 "Active Drag Scan Window@",
                                 "[Configuration and Settings]",
                                 "Advanced Configuration@",
                                 "Sound Configuration@",
                                 "[Internet & Live Update]",
                                 "Kestrelon AntiVirus Homepage@",
                                 "User Community Forum@",
                                 "Live Update@",
                                 "[Exit]",
                                 "Close this menu only@",
                                 "Shut down Kestrelon AntiVirus@",
                             }));
  EXPECT_EQ(popup->defaultAction(), Find(*popup, "KES_MENU_SCAN_01"));
  QMenu* sound = popup->findChild<QMenu*>("KES_MENU_SOUND_SUB");
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(Entries(*sound), (std::vector<std::string>{"Turn all sounds off@"}));
  EXPECT_EQ(Find(*popup, "KES_MENU_ZIPTEST"), nullptr);
}

TEST_F(TrayFixture, OnlyLeftDownAndRightUpOpenTheMenu) {
  tray.OnTrayIconMessage(LeftButtonDown);
  EXPECT_EQ(popups, 0);  // no icon in the tray yet
  tray.AddTrayIcon();
  tray.OnTrayIconMessage(MouseMove);
  EXPECT_EQ(popups, 0);
  tray.OnTrayIconMessage(LeftButtonDown);
  tray.OnTrayIconMessage(RightButtonUp);
  EXPECT_EQ(popups, 2);
}

TEST_F(TrayFixture, SoundItemAlternatesItsCaptionAndChangesNoSetting) {
  tray.AddTrayIcon();
  const int16_t before = State().settings.SoundScanStart;
  chosen = "KES_MENU_SOUND";
  tray.OnTrayIconMessage(LeftButtonDown);
  EXPECT_EQ(tray.CaptionOf("KES_MENU_SOUND"), "{IMG:11}Turn all sounds on");
  tray.OnTrayIconMessage(LeftButtonDown);
  EXPECT_EQ(tray.CaptionOf("KES_MENU_SOUND"), "{IMG:10}Turn all sounds off");
  EXPECT_EQ(State().settings.SoundScanStart, before);
}

TEST_F(TrayFixture, ExitRemovesTheIconAtOnce) {
  tray.AddTrayIcon();
  chosen = "KES_MENU_EXIT";
  tray.OnTrayIconMessage(RightButtonUp);
  EXPECT_FALSE(tray.TrayIconShown());
  EXPECT_EQ(exits, 1);
  tray.OnTrayIconMessage(RightButtonUp);
  EXPECT_EQ(popups, 1);  // the icon is gone: no more menus
}

TEST_F(TrayFixture, ScanItemsOpenThePanelForTheirScanType) {
  testing::Recorder recorder;
  recorder.Install();
  testing::ResetProgramState();
  tray.AddTrayIcon();
  struct Case {
    const char* item;
    ScanType type;
    bool allDrives;
    const char* firstPattern;
    const char* scanTypeLabel;
  } cases[] = {
      {"KES_MENU_SCAN_01", ScanType::Default, true, "*.EXE",
       "Default System Scan - all hard drives"},
      {"KES_MENU_SCAN_02", ScanType::Custom, false, "*.EXE", "Custom System Scan"},
      {"KES_MENU_SCAN_04", ScanType::Custom, false, "*.*", "Custom System Scan"},
      {"KES_MENU_SCAN_03", ScanType::Full, true, "*.*", "Full System Scan - all drives, all files"},
  };
  QPointer<PanelScan> previous;
  for (const auto& c : cases) {
    State().counters.FileCount = 7;
    chosen = c.item;
    tray.OnTrayIconMessage(LeftButtonDown);
    PanelScan* panel = PanelScan::Instance();
    ASSERT_NE(panel, nullptr) << c.item;
    EXPECT_TRUE(previous.isNull()) << "the old panel is gone before " << c.item;
    previous = panel;
    EXPECT_EQ(State().scanType, c.type) << c.item;
    EXPECT_EQ(State().settings.ScanAllFixedDrives != 0, c.allDrives) << c.item;
    EXPECT_EQ(State().scanPatterns.patterns.front(), c.firstPattern) << c.item;
    EXPECT_EQ(State().counters.FileCount, 0) << c.item;
    EXPECT_TRUE(State().flags.ScanPanelOpen);
    EXPECT_TRUE(ZoomSoundPending());
    EXPECT_EQ(panel->findChild<QLabel*>("Label24")->text().toStdString(), c.scanTypeLabel);
  }
  EXPECT_EQ(State().scanPatterns.patterns.size(), 1u);
  previous->OnCloseClicked();
  testing::Settle();
  EXPECT_EQ(PanelScan::Instance(), nullptr);
  EXPECT_FALSE(State().flags.ScanPanelOpen);
  ResetServices();
}

}  // namespace
}  // namespace kestrelon::gui
