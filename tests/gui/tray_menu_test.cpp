/*
 * Tests the tray menu. The fixture replaces the real popup with a runner that counts each opening,
 * hands the menu to an optional inspection hook, and can trigger one chosen action by object name.
 * An exit handler counts exits in the same way. The tests cover the start-up captions, the entries
 * the menu engine draws (or their absence without the engine), and which tray messages open the
 * menu. They also check how a modal window takes over a click, the sound toggle, exit, and the
 * scan items that open a fresh scan panel for their scan type.
 */
#include "app/gui/tray_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPointer>

#include "app/gui/panel_scan.h"
#include "app/gui/scan_commands.h"
#include "gui_test_support.h"
#include "ui/menu/menu_engine.h"

namespace kestrelon::gui {
namespace {

using testing::App;

// Base classes are built before members, so this base makes App() run before the TrayMenu member
// is constructed.
struct WithApp {
  WithApp() { App(); }
};

struct TrayFixture : ::testing::Test, WithApp {
  TrayFixture() {
    tray.PrepareCaptions();
    // The runner stands in for showing the popup. It counts the opening, lets the test inspect the
    // menu, then triggers the chosen entry if there is one.
    tray.SetPopupRunner([this](QMenu& popup) {
      ++popups;
      if (opened) opened(dynamic_cast<ui::OwnerDrawnMenu&>(popup));
      // With no entry chosen, the popup just closes, as if the user dismissed it.
      if (chosen.empty()) return;
      QAction* action = Find(popup, chosen);
      // A missing name fails the test and names the entry that was not found.
      ASSERT_NE(action, nullptr) << chosen;
      action->trigger();
    });
    tray.SetExitHandler([this] { ++exits; });
  }
  // Menu entries are QActions named after their menu IDs, so a lookup by object name finds the
  // entry for an ID.
  static QAction* Find(QMenu& popup, const std::string& name) {
    return popup.findChild<QAction*>(QString::fromStdString(name));
  }
  // An opened popup's entries as the menu engine holds them, in order: "{text}" for the
  // sidebar, "[Title]" for a titled separator, "-" for a plain one, "*" in front of the bold
  // default item, "@" behind an item with an icon.
  static std::vector<std::string> Entries(ui::OwnerDrawnMenu& popup) {
    // No store means the engine is not serving this popup's window, so the whole menu is reported
    // as one marker.
    ui::MenuStore* store = ui::MenuEngine::Process().ItemStore(popup.ServingWindow());
    if (!store) return {"(not drawn by the engine)"};
    std::vector<std::string> entries;
    for (QAction* action : popup.actions()) {
      // SetMenuID selects the action's record in the store, and CurrentItem then reads it. A false
      // return means the store has no record for that action.
      if (!store->SetMenuID(popup.ItemId(*action), popup.Handle(), false, false)) {
        entries.push_back("(unknown to the engine)");
        continue;
      }
      const ui::ItemRecord& item = store->CurrentItem();
      std::string sidebarText;
      // The sidebar flag is checked before the separator flag, so an item with both is listed as a
      // sidebar.
      if (item.status & ui::StatusSidebar) {
        store->GetPanelInformation(sidebarText);
        entries.push_back("{" + sidebarText + "}");
      } else if (item.status & ui::StatusSeparator) {
        entries.push_back(item.caption.empty() ? "-" : "[" + item.caption + "]");
      } else {
        entries.push_back((item.status & ui::StatusDefault ? "*" : "") + item.caption +
                          (item.icon > 0 ? "@" : ""));
      }
    }
    return entries;
  }
  TrayMenu tray;
  std::function<void(ui::OwnerDrawnMenu&)> opened;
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
  // Every one of the 14 menu images must load. A null icon would leave an entry without its
  // picture.
  EXPECT_EQ(tray.MenuImages().size(), 14u);
  for (const QIcon& icon : tray.MenuImages()) EXPECT_FALSE(icon.isNull());
}

TEST_F(TrayFixture, TheOpenedMenuIsDrawnByTheEngine) {
  tray.AttachMenuEngine();
  tray.AddTrayIcon();
  std::vector<std::string> entries, soundEntries;
  QImage shot;
  opened = [&](ui::OwnerDrawnMenu& popup) {
    // The popup is shown so that the engine draws it. This makes both the store and the screen
    // grab reflect a real drawing.
    popup.popup(QPoint(0, 0));
    entries = Entries(popup);
    shot = popup.grab().toImage();
    // KES_MENU_ZIPTEST must not be present in the opened menu.
    EXPECT_EQ(Find(popup, "KES_MENU_ZIPTEST"), nullptr);
    auto* sound = popup.findChild<ui::OwnerDrawnMenu*>("KES_MENU_SOUND_SUB");
    ASSERT_NE(sound, nullptr);
    // The sound submenu is opened on its own so that its single entry can be read the same way.
    sound->popup(QPoint(300, 0));
    soundEntries = Entries(*sound);
    popup.hide();
  };
  tray.OnTrayIconMessage(LeftButtonDown);
  EXPECT_EQ(entries, (std::vector<std::string>{
                         "{Kestrelon AntiVirus TRZ}",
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
                         "[Internet && Live Update]",  // drawn as one "&"
                         "Kestrelon AntiVirus Homepage@",
                         "User Community Forum@",
                         "Live Update@",
                         "[Exit]",
                         "Close this menu only@",
                         "Shut down Kestrelon AntiVirus@",
                     }));
  EXPECT_EQ(soundEntries, (std::vector<std::string>{"Turn all sounds off@"}));
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.pixel(3, 3), qRgb(0, 255, 0));  // the green sidebar inside the menu's border
  // Hiding the popups from the hook must leave the engine's menu loop ended.
  EXPECT_FALSE(ui::MenuEngine::Process().InMenuLoop());
}

TEST_F(TrayFixture, WithoutTheEngineTheMenuKeepsItsCaptions) {
  tray.AddTrayIcon();
  std::vector<std::string> entries;
  opened = [&](ui::OwnerDrawnMenu& popup) {
    popup.popup(QPoint(0, 0));
    entries = Entries(popup);
    // Without the engine, the titled separator keeps its caption as plain text with a leading
    // dash.
    EXPECT_EQ(popup.actions()[1]->text().toStdString(), "-Scan System");
    popup.hide();
  };
  tray.OnTrayIconMessage(LeftButtonDown);
  EXPECT_EQ(entries, (std::vector<std::string>{"(not drawn by the engine)"}));
}

TEST_F(TrayFixture, OnlyLeftDownAndRightUpOpenTheMenu) {
  tray.OnTrayIconMessage(LeftButtonDown);
  EXPECT_EQ(popups, 0);  // no icon in the tray yet
  tray.AddTrayIcon();
  // Mouse movement over the icon is not one of the messages that open the menu.
  tray.OnTrayIconMessage(MouseMove);
  EXPECT_EQ(popups, 0);
  tray.OnTrayIconMessage(LeftButtonDown);
  tray.OnTrayIconMessage(RightButtonUp);
  EXPECT_EQ(popups, 2);
}

// A modal window holds the program; the icon is the one way to it once it is covered (it is in
// no task bar): a click brings it forward, and opens no menu.
TEST_F(TrayFixture, WhileAModalWindowIsUpAClickOnlyBringsItForward) {
  tray.AddTrayIcon();
  QWidget other;
  other.show();
  QDialog modal;
  modal.setModal(true);
  modal.show();
  // Activating another window and then minimizing the modal dialog leaves it covered, so each
  // click has something to bring forward.
  other.activateWindow();
  modal.showMinimized();
  QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::activeModalWidget(), &modal);
  // Both opening messages must raise the modal dialog instead of showing the menu.
  for (int message : {LeftButtonDown, RightButtonUp}) {
    tray.OnTrayIconMessage(message);
    QCoreApplication::processEvents();
    EXPECT_FALSE(modal.isMinimized());
    EXPECT_EQ(QApplication::activeWindow(), &modal);
    // The dialog is minimized again so the next message starts from the same covered state.
    modal.showMinimized();
  }
  EXPECT_EQ(popups, 0);
  modal.close();
  // Once the modal dialog is closed, the same click opens the menu again.
  tray.OnTrayIconMessage(LeftButtonDown);
  EXPECT_EQ(popups, 1);
}

TEST_F(TrayFixture, SoundItemAlternatesItsCaptionAndChangesNoSetting) {
  tray.AddTrayIcon();
  const int16_t before = State().settings.SoundScanStart;
  chosen = "KES_MENU_SOUND";
  tray.OnTrayIconMessage(LeftButtonDown);
  // Choosing the entry flips its caption and image, and the tip is dropped from the caption.
  EXPECT_EQ(tray.CaptionOf("KES_MENU_SOUND"), "{IMG:11}Turn all sounds on");
  tray.OnTrayIconMessage(LeftButtonDown);
  EXPECT_EQ(tray.CaptionOf("KES_MENU_SOUND"), "{IMG:10}Turn all sounds off");
  // The toggle leaves the stored sound setting as it was.
  EXPECT_EQ(State().settings.SoundScanStart, before);
}

TEST_F(TrayFixture, ExitRemovesTheIconAtOnce) {
  tray.AddTrayIcon();
  chosen = "KES_MENU_EXIT";
  // Choosing KES_MENU_EXIT removes the icon before the exit handler runs its count.
  tray.OnTrayIconMessage(RightButtonUp);
  EXPECT_FALSE(tray.TrayIconShown());
  EXPECT_EQ(exits, 1);
  tray.OnTrayIconMessage(RightButtonUp);
  EXPECT_EQ(popups, 1);  // the icon is gone: no more menus
}

TEST_F(TrayFixture, ScanItemsOpenThePanelForTheirScanType) {
  // The recorder captures service calls, and the program state is reset so the scan settings start
  // from their defaults.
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
    // FileCount is set to a nonzero value before each choice, so the reset to 0 shows that a new
    // scan was prepared.
    State().counters.FileCount = 7;
    chosen = c.item;
    tray.OnTrayIconMessage(LeftButtonDown);
    PanelScan* panel = PanelScan::Instance();
    ASSERT_NE(panel, nullptr) << c.item;
    // QPointer becomes null once Qt deletes the old panel. Before events are served it still
    // exists and must be hidden.
    if (const PanelScan* old = previous.data()) {
      EXPECT_FALSE(old->isVisible()) << "the old panel closed for " << c.item;
    }
    EXPECT_EQ(State().scanType, c.type) << c.item;
    EXPECT_EQ(State().settings.ScanAllFixedDrives != 0, c.allDrives) << c.item;
    EXPECT_EQ(State().scanPatterns.patterns.front(), c.firstPattern) << c.item;
    EXPECT_EQ(State().counters.FileCount, 0) << c.item;
    EXPECT_TRUE(State().flags.ScanPanelOpen);
    EXPECT_TRUE(ZoomSoundPending());
    EXPECT_EQ(panel->findChild<QLabel*>("Label24")->text().toStdString(), c.scanTypeLabel);
    // Settle serves the deferred deletion, after which the previous panel's QPointer must be null.
    testing::Settle();
    EXPECT_TRUE(previous.isNull()) << "Qt deleted the old panel once events were served";
    previous = panel;
  }
  // The last case, the full scan, leaves a single all-files pattern.
  EXPECT_EQ(State().scanPatterns.patterns.size(), 1u);
  // Closing the last panel through its button clears both the singleton and the open flag once
  // events are served.
  previous->OnCloseClicked();
  testing::Settle();
  EXPECT_EQ(PanelScan::Instance(), nullptr);
  EXPECT_FALSE(State().flags.ScanPanelOpen);
  ResetServices();
}

}  // namespace
}  // namespace kestrelon::gui
