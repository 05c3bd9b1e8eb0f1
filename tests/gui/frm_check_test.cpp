#include "app/gui/frm_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <optional>

#include "app/core/reports.h"
#include "app/gui/panel_scan.h"
#include "gui_test_support.h"
#include "platform/program_files.h"
#include "tests/support/ordinary_user_files.h"

namespace kestrelon::gui {
namespace {

using testing::WriteFile;

struct DragFixture : ::testing::Test {
  DragFixture() {
    testing::UseRealEngineProgramFolder();
    testing::ResetProgramState();
    recorder.Install();
    folder = testing::FreshTestFolder("drops");
    for (const char* name : {"one.exe", "two.txt", "three.bin"})
      WriteFile(folder + name, testing::EicarText);
    WriteFile(folder + "clean.exe", "nothing");
    window = frmCheck::ShowWindow();
  }
  ~DragFixture() override {
    delete frmCheck::Instance();
    delete PanelScan::Instance();
    ResetServices();
  }
  QStringList Files(std::initializer_list<const char*> names) const {
    QStringList paths;
    for (const char* name : names) paths << QString::fromStdString(folder + name);
    return paths;
  }
  testing::Recorder recorder;
  std::string folder;
  frmCheck* window = nullptr;
};

TEST_F(DragFixture, DontShowAgainHoldsForOneDropOnly) {
  recorder.dontShowAgain = true;
  window->OnFilesDropped(Files({"one.exe", "clean.exe", "two.txt", "three.bin"}));
  ASSERT_EQ(recorder.dialogs.size(), 1u);
  const VirusDialogData& shown = recorder.dialogs.front();
  EXPECT_EQ(shown.FoundVirusName, "EICAR-Test-File");
  EXPECT_EQ(shown.FoundFileName, "via Drag/Drop");
  EXPECT_EQ(shown.FoundFolder, "via Drag/Drop");
  EXPECT_EQ(shown.FoundSizeText, "via Drag/Drop");
  EXPECT_EQ(State().foundViruses.names.size(), 3u);
  EXPECT_FALSE(State().flags.DragScanMode);
  // A drag scan counts nothing and writes no report.
  EXPECT_EQ(State().counters.FileCount, 0);
  EXPECT_EQ(State().counters.InfectionCount, 0);
  EXPECT_FALSE(testing::Exists(testing::UseRealEngineProgramFolder() + "REPORTS/REPORT.TXT"));

  recorder.dontShowAgain = false;
  window->OnFilesDropped(Files({"one.exe", "two.txt"}));
  EXPECT_EQ(recorder.dialogs.size(), 3u);
  window->OnFilesDropped({});  // text instead of files: nothing
  EXPECT_EQ(recorder.dialogs.size(), 3u);
}

// What a drop cannot scan is told in the window and in the warnings files, never passed as
// clean: a folder (a drop does not walk it, whatever it holds) and a file its user may not read.
TEST_F(DragFixture, AFolderOrAnUnreadableFileDroppedIsToldNotScanned) {
  struct Case {
    const char* label;
    std::string dropped;
    bool asOrdinaryUser;
    std::string reason;
  };
  WriteFile(folder + "infected/one.exe", testing::EicarText);
  WriteFile(folder + "root-only.exe", testing::EicarText);
  ASSERT_EQ(chmod((folder + "root-only.exe").c_str(), 0600), 0);
  // The program folder is its user's, and so are its reports.
  const std::string reports = testing::UseRealEngineProgramFolder() + files::ReportsFolder;
  for (const Case& c : {Case{"AFolder", folder + "infected", false,
                             "(a folder: a drop scans the files dropped, not what a folder holds)"},
                        Case{"ARootOnlyFileForAnOrdinaryUser", folder + "root-only.exe", true,
                             "(cannot be opened: Permission denied)"}}) {
    SCOPED_TRACE(c.label);
    recorder.messages.clear();
    testing::ResetFolder(reports);
    ASSERT_TRUE(testing::OwnAsOrdinaryUser(reports));
    {
      std::optional<testing::OrdinaryUserFiles> asUser;
      if (c.asOrdinaryUser) asUser.emplace();
      window->OnFilesDropped({QString::fromStdString(c.dropped), Files({"clean.exe"})[0]});
    }
    EXPECT_TRUE(recorder.dialogs.empty());
    const std::string warning = "File not scanned: " + c.dropped + " " + c.reason;
    EXPECT_EQ(
        recorder.messages,
        (std::vector<std::string>{"Kestrelon|Not everything dropped was scanned:\n" + warning}));
    EXPECT_EQ(testing::ReadFile(ReportsPath(files::WarningsLog)), "WARNING: " + warning + "\r\n");
    EXPECT_EQ(window->findChild<QLabel*>("Label1")->text(), frmCheck::ReadyText);
  }
}

TEST_F(DragFixture, RefusesWhileThePanelIsOpenAndThePanelRefusesDuringADrop) {
  State().flags.ScanPanelOpen = true;
  window->OnFilesDropped(Files({"one.exe"}));
  EXPECT_EQ(recorder.messages,
            (std::vector<std::string>{"Kestrelon|Please close the Scan Panel first"}));
  EXPECT_TRUE(recorder.dialogs.empty());
  State().flags.ScanPanelOpen = false;

  recorder.onEvents = [&] {
    if (!recorder.messages.empty() && recorder.messages.size() > 1) return;
    EXPECT_EQ(PanelScan::Load(), nullptr);
  };
  State().settings.UpxDecode = True16;
  State().flags.DragScanMode = true;
  EXPECT_EQ(PanelScan::Load(), nullptr);
  EXPECT_EQ(recorder.messages.back(),
            "Kestrelon|Drag/Drop file scan still executing - please try later");
  EXPECT_FALSE(State().flags.ScanPanelOpen);
  State().flags.DragScanMode = false;
}

TEST_F(DragFixture, SlidesInFromBelowTheScreenAndStopsByItsFullFrame) {
  const QRect screen = window->screen()->geometry();
  const int screenTwips = screen.height() * 15;
  // The test platform frames its windows too; the place counts the frame.
  const QSize full = window->frameGeometry().size();
  ASSERT_NE(full, window->size());
  const int height = full.height() * 15;
  EXPECT_EQ(window->TopTwips(), screenTwips + height - 400);
  EXPECT_EQ(window->frameGeometry().left(),
            ((screen.right() + 1) * 15 - full.width() * 15 - 50) / 15);
  EXPECT_EQ(window->windowTitle(), "KES DragScan");
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  int ticks = 0;
  while (window->Sliding() && ticks < 1000) {
    window->OnSlideTick();
    ++ticks;
  }
  // It rises 100 twips a tick and stops one tick after reaching the line.
  const int line = screenTwips - height - 250;
  EXPECT_LE(window->TopTwips(), line - 100 + 99);
  EXPECT_GT(window->TopTwips(), line - 200);
  EXPECT_EQ((screenTwips + height - 400 - window->TopTwips()) % 100, 0);
  EXPECT_EQ(window->frameGeometry().top(), window->TopTwips() / 15);
  Services().dragView->SetLabel1("2/5");
  EXPECT_EQ(window->findChild<QLabel*>("Label1")->text(), "2/5");
}

// The tray's drag item, served while the window's slide serves events, replaces the window: the
// new one takes the drops at once, and Qt deletes the old one only after its slide tick.
TEST_F(DragFixture, AWindowReplacedDuringItsSlideGoesOnceTheTickHasReturned) {
  QPointer<frmCheck> old = window;
  frmCheck* fresh = nullptr;
  recorder.onEvents = [&] {
    if (fresh) return;
    fresh = frmCheck::ShowWindow();
    testing::Settle();  // as the program's pump serves events: the deletion asked for too
    EXPECT_FALSE(old.isNull()) << "deleted under its own slide";
  };
  window->OnSlideTick();
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, old.data());
  EXPECT_EQ(frmCheck::Instance(), fresh);
  EXPECT_EQ(Services().dragView, static_cast<DragView*>(fresh));
  testing::Settle();
  EXPECT_TRUE(old.isNull());
  window = fresh;
}

TEST_F(DragFixture, EveryDropIsTakenAsACopy) {
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder + "clean.exe"))});
  const QPoint onPicture = window->findChild<QLabel*>("Image1")->geometry().center();
  const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(onPicture, offered, &files, Qt::LeftButton, Qt::NoModifier);
  QDragMoveEvent move(onPicture, offered, &files, Qt::LeftButton, Qt::NoModifier);
  QDropEvent drop(onPicture, offered, &files, Qt::LeftButton, Qt::NoModifier);
  for (QDropEvent* event : std::initializer_list<QDropEvent*>{&enter, &move, &drop}) {
    SCOPED_TRACE(event->type());
    event->setDropAction(Qt::MoveAction);  // what a file manager proposes when it may
    event->ignore();
    QCoreApplication::sendEvent(window, event);
    EXPECT_TRUE(event->isAccepted());
    EXPECT_EQ(event->dropAction(), Qt::CopyAction);
  }
  EXPECT_TRUE(testing::Exists(folder + "clean.exe"));
}

}  // namespace
}  // namespace kestrelon::gui
