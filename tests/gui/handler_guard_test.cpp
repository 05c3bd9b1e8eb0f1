// An exception that the guard at a Qt handler stops ends only that handler: the flag that the
// handler set against a second run of itself (the scan panel's run, the drop window's drop, the
// tray's open menu) is down again, so the next try does its work.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <functional>
#include <stdexcept>

#include "app/gui/frm_check.h"
#include "app/gui/panel_scan.h"
#include "app/gui/report_html.h"
#include "app/gui/scan_commands.h"
#include "app/gui/tray_menu.h"
#include "gui_test_support.h"
#include "ui/widgets/hot_label.h"

namespace kestrelon::gui {
namespace {

struct GuardFixture;

struct GuardCase {
  const char* name;
  // Arms one stand-in of the pipeline to throw the next time it is called.
  std::function<void(GuardFixture&)> armThrow;
  // Runs the handler once through its guarded entry, as Qt calls it.
  std::function<void(GuardFixture&)> run;
  // Whether the last run did its work to the end.
  std::function<bool(GuardFixture&)> didItsWork;
};

void PrintTo(const GuardCase& row, std::ostream* out) { *out << row.name; }

struct GuardFixture : ::testing::TestWithParam<GuardCase>, testing::WithRealEngine {
  GuardFixture() {
    testing::ResetProgramState();
    recorder.Install();
    folder = testing::FreshTestFolder("guards");
    for (const char* name : {"one.com", "two.com"})
      testing::WriteFile(folder + name, testing::EicarText);
    State().customScanPath = folder;
    tray.SetPopupRunner([this](QMenu&) {
      if (std::exchange(throwInPopup, false)) throw std::runtime_error("in the menu");
      ++popups;
    });
    tray.AddTrayIcon();
  }
  ~GuardFixture() override {
    delete ReportHTML::Instance();
    delete PanelScan::Instance();
    delete frmCheck::Instance();
    testing::Settle();
    ResetServices();
  }
  // A drop as a file manager makes it: the drag enters, moves over the picture and drops.
  void Drop(frmCheck& window) {
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder + "one.com")),
                   QUrl::fromLocalFile(QString::fromStdString(folder + "two.com"))});
    const QPoint onPicture = window.findChild<QLabel*>("Image1")->geometry().center();
    QDragEnterEvent enter(onPicture, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QDragMoveEvent move(onPicture, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QDropEvent drop(onPicture, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    for (QDropEvent* event : std::initializer_list<QDropEvent*>{&enter, &move, &drop})
      QCoreApplication::sendEvent(&window, event);
  }
  // Throws the first time it is run while armed.
  std::function<void()> ThrowOnce() {
    return [armed = std::make_shared<bool>(true)] {
      if (std::exchange(*armed, false)) throw std::runtime_error("in the pipeline");
    };
  }

  testing::Recorder recorder;
  TrayMenu tray;
  std::string folder;
  bool throwInPopup = false;
  int popups = 0;
};

const GuardCase GuardCases[] = {
    {"ScanPanelStart", [](GuardFixture& f) { f.recorder.onEvents = f.ThrowOnce(); },
     [](GuardFixture&) {
       if (!PanelScan::Instance()) StartCustomScan();
       emit PanelScan::Instance()->findChild<ui::HotLabel*>("Label4")->clicked();
     },
     [](GuardFixture&) {
       return !PanelScan::Instance()->Running() && State().counters.FileCount == 2 &&
              PanelScan::Instance()->findChild<QLabel*>("Label15")->text() == "ready.";
     }},
    {"DropWindow", [](GuardFixture& f) { f.recorder.onDialog = f.ThrowOnce(); },
     [](GuardFixture& f) {
       f.recorder.dialogs.clear();
       f.Drop(frmCheck::Instance() ? *frmCheck::Instance() : *frmCheck::ShowWindow());
     },
     [](GuardFixture& f) { return !State().flags.DragScanMode && f.recorder.dialogs.size() == 2; }},
    {"TrayMenu", [](GuardFixture& f) { f.throwInPopup = true; },
     [](GuardFixture& f) {
       f.popups = 0;
       emit f.tray.Icon().activated(QSystemTrayIcon::Trigger);
     },
     [](GuardFixture& f) { return f.popups == 1; }},
};

TEST_P(GuardFixture, AnExceptionStoppedInTheHandlerLeavesTheNextTryWorking) {
  const GuardCase& row = GetParam();
  row.armThrow(*this);
  row.run(*this);
  EXPECT_FALSE(row.didItsWork(*this)) << "the stand-in did not throw inside the handler";
  row.run(*this);
  EXPECT_TRUE(row.didItsWork(*this)) << "a flag the exception cut short was left set";
}

INSTANTIATE_TEST_SUITE_P(EveryGuard, GuardFixture, ::testing::ValuesIn(GuardCases),
                         [](const ::testing::TestParamInfo<GuardCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace kestrelon::gui
