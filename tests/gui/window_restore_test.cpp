// Every window the tray opens, or finds open and brings forward, comes back from minimised: our
// windows are in no task bar, so one left minimised could not be reached again. And every window
// asks the window manager for the frame it is designed with.
#include <gtest/gtest.h>

#include <QPointer>
#include <QWindow>
#include <functional>

#include "app/gui/frm_check.h"
#include "app/gui/frm_virus.h"
#include "app/gui/panel_scan.h"
#include "app/gui/report_html.h"
#include "app/gui/scan_commands.h"
#include "app/gui/splash.h"
#include "app/gui/tray_menu.h"
#include "config/bubble.h"
#include "config/live_update/frm_update.h"
#include "config/panel_cfg.h"
#include "gui_test_support.h"
#include "program/tray_commands.h"
#include "tests/unzip/zip_fixture.h"

namespace kestrelon::gui {
namespace {

using Check = std::function<void(QWidget*)>;

struct RestoreCase {
  const char* name;
  const char* trayItem;  // the item that opens the window, or none
  // Opens the window and hands it to `check` where the opener meets it again: at once, or from
  // inside the run or the drop that keeps it open.
  std::function<void(TrayMenu& tray, testing::Recorder& recorder, const Check& check)> open;
  std::function<void()> opener;  // when the window has no tray item
};

void PrintTo(const RestoreCase& row, std::ostream* out) { *out << row.name; }

void WhileServingEvents(testing::Recorder& recorder, const std::function<bool()>& inside,
                        const Check& check, QWidget* window) {
  recorder.onEvents = [&recorder, inside, check, window] {
    if (!inside()) return;
    const Check once = check;
    QWidget* const opened = window;
    recorder.onEvents = nullptr;  // destroys this handler: nothing of it is touched after
    once(opened);
  };
}

const RestoreCase RestoreCases[] = {
    {"ConfigurationPanel", "KES_MENU_CONFIG",
     [](TrayMenu& tray, testing::Recorder&, const Check& check) {
       tray.Control("KES_MENU_CONFIG")->onClick();
       check(config::PanelCfg::Instance());
     },
     nullptr},
    {"LiveUpdate", "KES_MENU_UPDATE",
     [](TrayMenu& tray, testing::Recorder&, const Check& check) {
       tray.Control("KES_MENU_UPDATE")->onClick();
       check(live_update::frmUpdate::Instance());
     },
     nullptr},
    // A scan command while a scan runs brings the running panel forward.
    {"ScanPanel", "KES_MENU_SCAN_02",
     [](TrayMenu& tray, testing::Recorder& recorder, const Check& check) {
       State().customScanPath = testing::FreshTestFolder("restore-scan");
       testing::WriteFile(State().customScanPath + "a.exe", "nothing");
       tray.Control("KES_MENU_SCAN_02")->onClick();
       PanelScan* panel = PanelScan::Instance();
       WhileServingEvents(
           recorder, [panel] { return panel->Running(); }, check, panel);
       panel->OnStartClicked();
     },
     nullptr},
    // The viewer opens at the end of every run, and is brought forward when it is open.
    {"ReportViewer", nullptr,
     [](TrayMenu&, testing::Recorder&, const Check& check) { check(ReportHTML::ShowViewer()); },
     [] { ReportHTML::ShowViewer(); }},
    // The drag item while a drop is scanned brings that window forward (an archive in the drop
    // serves events).
    {"DragWindow", "KES_MENU_DRAG",
     [](TrayMenu& tray, testing::Recorder& recorder, const Check& check) {
       tray.Control("KES_MENU_DRAG")->onClick();
       frmCheck* window = frmCheck::Instance();
       const std::string archive = testing::FreshTestFolder("restore-drop") + "a.zip";
       testing::WriteZip(archive, {{"inside.txt", "nothing"}});
       WhileServingEvents(
           recorder, [] { return State().flags.DragScanMode; }, check, window);
       window->OnFilesDropped({QString::fromStdString(archive)});
     },
     nullptr},
};

class WindowRestore : public ::testing::TestWithParam<RestoreCase>, testing::WithRealEngine {
 protected:
  WindowRestore() {
    testing::ResetProgramState();
    recorder.Install();
    program::AttachToTray(tray);
  }
  ~WindowRestore() override {
    delete ReportHTML::Instance();
    delete PanelScan::Instance();
    delete frmCheck::Instance();
    if (config::PanelCfg::Instance()) config::PanelCfg::Instance()->close();
    if (live_update::frmUpdate::Instance()) live_update::frmUpdate::Instance()->close();
    testing::Settle();
    ResetServices();
  }
  TrayMenu tray;
  testing::Recorder recorder;
};

TEST_P(WindowRestore, ItsOpenerRestoresRaisesAndActivatesTheMinimisedWindow) {
  const RestoreCase& row = GetParam();
  bool checked = false;
  row.open(tray, recorder, [&](QWidget* window) {
    checked = true;
    ASSERT_NE(window, nullptr);
    testing::Settle();
    window->showMinimized();
    testing::Settle();
    ASSERT_TRUE(window->isMinimized());
    if (row.trayItem) {
      tray.Control(row.trayItem)->onClick();
    } else {
      row.opener();
    }
    testing::Settle();
    EXPECT_FALSE(window->isMinimized());
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_FALSE(window->windowHandle()->windowStates() & Qt::WindowMinimized);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), window);
  });
  EXPECT_TRUE(checked) << "the window never met its opener again";
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, WindowRestore, ::testing::ValuesIn(RestoreCases),
                         [](const ::testing::TestParamInfo<RestoreCase>& param) {
                           return std::string(param.param.name);
                         });

enum class Frame {
  Shaped,               // no frame at all: the window's mask is its outline
  FixedTool,            // a tool window: a title bar with a close box; no minimise, maximise
                        // or resizing
  DialogWithoutBox,     // a dialog with a title bar alone, of a fixed size
  ResizableNoMinimise,  // resizable, with maximise and close but no minimise
};

struct FrameCase {
  const char* name;
  std::function<QWidget*()> open;
  Frame frame;
};

void PrintTo(const FrameCase& row, std::ostream* out) { *out << row.name; }

const FrameCase FrameCases[] = {
    {"Splash", [] { return new Splash; }, Frame::Shaped},
    {"ScanPanel",
     [] {
       StartCustomScan();
       return PanelScan::Instance();
     },
     Frame::Shaped},
    {"AssistantBubble", [] { return config::Bubble::ShowBubble(); }, Frame::Shaped},
    {"ConfigurationPanel", [] { return config::PanelCfg::ShowPanel(); }, Frame::FixedTool},
    {"LiveUpdate", [] { return live_update::frmUpdate::ShowWindow(); }, Frame::FixedTool},
    {"DragWindow", [] { return frmCheck::ShowWindow(); }, Frame::FixedTool},
    {"VirusDialog", [] { return new frmVirus(VirusDialogData{}); }, Frame::DialogWithoutBox},
    {"ReportViewer", [] { return ReportHTML::ShowViewer(); }, Frame::ResizableNoMinimise},
};

class WindowFrame : public ::testing::TestWithParam<FrameCase> {
 protected:
  WindowFrame() {
    testing::App();
    testing::ResetProgramState();
    recorder.Install();
  }
  ~WindowFrame() override {
    if (QWidget* shown = window.data()) {
      shown->close();
      delete shown;
    }
    testing::Settle();
    ResetServices();
  }
  testing::Recorder recorder;
  QPointer<QWidget> window;
};

// The flags are all a window says to the window manager (Qt makes the window type and the
// Motif hints of them; window_hints_test reads those from a real X server).
TEST_P(WindowFrame, AsksForTheFrameItIsDesignedWith) {
  const FrameCase& row = GetParam();
  QWidget* const shown = row.open();
  ASSERT_NE(shown, nullptr);
  window = shown;
  shown->show();  // the splash takes its shape as it shows
  const Qt::WindowFlags flags = shown->windowFlags();
  const bool fixedSize = shown->minimumSize() == shown->maximumSize();
  switch (row.frame) {
    case Frame::Shaped:
      EXPECT_TRUE(flags & Qt::FramelessWindowHint);
      EXPECT_FALSE(shown->mask().isEmpty());
      EXPECT_TRUE(fixedSize);
      break;
    case Frame::FixedTool:
    case Frame::DialogWithoutBox:
      EXPECT_EQ(shown->windowType(), row.frame == Frame::FixedTool ? Qt::Tool : Qt::Dialog);
      EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << "Qt would add boxes of its own";
      EXPECT_TRUE(flags & Qt::WindowTitleHint);
      EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
      EXPECT_EQ(static_cast<bool>(flags & Qt::WindowCloseButtonHint),
                row.frame == Frame::FixedTool);
      EXPECT_TRUE(fixedSize);
      break;
    case Frame::ResizableNoMinimise:
      EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
      EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
      EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
      EXPECT_FALSE(fixedSize);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, WindowFrame, ::testing::ValuesIn(FrameCases),
                         [](const ::testing::TestParamInfo<FrameCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace kestrelon::gui
