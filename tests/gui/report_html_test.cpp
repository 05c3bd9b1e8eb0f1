/*
 * Tests the HTML report viewer. A fixture writes every report into a scratch program folder, and
 * each test opens the singleton viewer through ShowViewer. The tests cover the tab-to-file
 * mapping, tab changes from the arrow keys, reuse of an open viewer, the refusal of remote
 * resources and the twip-based resize rule. A table of folder setups covers unreadable reports,
 * where the page should say why the report cannot be shown.
 */
#include "app/gui/report_html.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QKeyEvent>
#include <QTabBar>
#include <filesystem>
#include <functional>

#include "app/core/reports.h"
#include "gui_test_support.h"
#include "platform/program_folder.h"

namespace kestrelon::gui {
namespace {

namespace fs = std::filesystem;
using testing::WriteFile;

struct ViewerFixture : ::testing::Test {
  ViewerFixture() {
    testing::App();
    // The tests assume each report file is present, so the fixture writes them first. Each page
    // holds its report's number and a remote image that the browser must not load.
    testing::UseScratchProgramFolder("");
    for (HtmlReport report : AllHtmlReports) {
      WriteFile(HtmlReportPath(report),
                "<html><body>report " + std::to_string(static_cast<int>(report)) +
                    " <img src=\"http://remote.invalid/x.png\"></body></html>");
    }
  }
  // The viewer is a singleton, so it is deleted here. Otherwise the next test would get this
  // test's window and tab.
  ~ViewerFixture() override { delete ReportHTML::Instance(); }
  // Reads the plain text of the browser named WebX, so a page can be checked by its words alone.
  static QString Shown() {
    return ReportHTML::Instance()->findChild<QTextBrowser*>("WebX")->toPlainText().trimmed();
  }
};

TEST_F(ViewerFixture, OpensTheInfectionReportAndEachTab) {
  ReportHTML* viewer = ReportHTML::ShowViewer();
  EXPECT_EQ(viewer->windowTitle(), "Kestrelon AntiVirus Scan Report Files");
  EXPECT_EQ(viewer->ShownFile().toStdString(), HtmlReportPath(HtmlReport::Report));
  EXPECT_TRUE(Shown().startsWith("report 0")) << Shown().toStdString();
  auto* tabs = viewer->findChild<QTabBar*>("TabXTabs");
  ASSERT_EQ(tabs->count(), 4);
  EXPECT_EQ(tabs->tabText(0), "Statistic");
  EXPECT_EQ(tabs->tabText(3), "Warnings");
  // Maps each tab index to the report it shows: tab 0 is REPORT, tab 3 is the warnings.
  const HtmlReport order[] = {HtmlReport::Report, HtmlReport::Runpack, HtmlReport::Archpack,
                              HtmlReport::Warnings};
  // Going from the last tab down makes each open a real change from the page shown before.
  for (int tab = 3; tab >= 0; --tab) {
    viewer->OpenTab(tab);
    EXPECT_EQ(viewer->ShownFile().toStdString(), HtmlReportPath(order[tab]));
  }
  // The last tab opened was 0, so this check holds whether an index past the end is ignored or
  // falls back to the first report.
  viewer->OpenTab(4);  // no such tab
  EXPECT_EQ(viewer->ShownFile().toStdString(), HtmlReportPath(HtmlReport::Report));
}

// The page is the selected tab's, also when the arrow keys select it (not only a click).
TEST_F(ViewerFixture, ThePageFollowsATabSelectedByTheArrowKeys) {
  ReportHTML* viewer = ReportHTML::ShowViewer();
  auto* tabs = viewer->findChild<QTabBar*>("TabXTabs");
  // sendEvent delivers the key at once, so the tab index and the page can be checked straight
  // after each press.
  const auto press = [tabs](Qt::Key key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(tabs, &event);
  };
  const struct {
    Qt::Key key;
    int tab;
    HtmlReport shown;
  } steps[] = {{Qt::Key_Right, 1, HtmlReport::Runpack},
               {Qt::Key_Right, 2, HtmlReport::Archpack},
               {Qt::Key_Left, 1, HtmlReport::Runpack},
               {Qt::Key_Left, 0, HtmlReport::Report}};
  for (const auto& step : steps) {
    press(step.key);
    EXPECT_EQ(tabs->currentIndex(), step.tab);
    EXPECT_EQ(viewer->ShownFile().toStdString(), HtmlReportPath(step.shown)) << step.tab;
  }
  // Opening a tab from code must also move the tab bar's selection, so the page and the tab never
  // disagree.
  viewer->OpenTab(3);
  EXPECT_EQ(tabs->currentIndex(), 3) << "the page opened is not the tab selected";
}

TEST_F(ViewerFixture, ShowingItAgainOnlyBringsItForward) {
  ReportHTML* viewer = ReportHTML::ShowViewer();
  viewer->OpenTab(2);
  // A second ShowViewer returns the same window and keeps tab 2's page rather than going back to
  // the first report.
  EXPECT_EQ(ReportHTML::ShowViewer(), viewer);
  EXPECT_EQ(viewer->ShownFile().toStdString(), HtmlReportPath(HtmlReport::Archpack));
}

TEST_F(ViewerFixture, LoadsNothingButLocalFiles) {
  ReportHTML::ShowViewer();
  auto* browser = ReportHTML::Instance()->findChild<LocalTextBrowser*>("WebX");
  // The fixture's page points at this remote image. An invalid resource means it was never
  // fetched.
  EXPECT_FALSE(
      browser->loadResource(QTextDocument::ImageResource, QUrl("http://remote.invalid/x.png"))
          .isValid());
  EXPECT_FALSE(browser->openLinks());
  EXPECT_FALSE(browser->openExternalLinks());
}

TEST_F(ViewerFixture, ResizeFollowsTheLayoutRuleAboveItsMinimum) {
  ReportHTML* viewer = ReportHTML::ShowViewer();
  auto* tab = viewer->findChild<QWidget*>("TabX");
  auto* web = viewer->findChild<QWidget*>("WebX");
  viewer->resize(800, 600);
  // The rule counts the full window, with the frame that the test platform gives it too.
  const QSize full = viewer->frameGeometry().size();
  // Without a frame, the full size equals the client size, and the test could not tell which size
  // the rule uses.
  ASSERT_NE(full, viewer->size());
  // The rule works in twips at 15 per pixel. For example, a full width of 810 px is 12150 twips,
  // so TabX is (12150 - 380) / 15 = 784 px wide after integer division.
  const int width = full.width() * 15, height = full.height() * 15;
  // In twips: TabX width = width - 380, height - 800; WebX = TabX - 160 wide, - 440 high.
  EXPECT_EQ(tab->width(), (width - 380) / 15);
  EXPECT_EQ(tab->height(), (height - 800) / 15);
  EXPECT_EQ(web->width(), (width - 380 - 160) / 15);
  EXPECT_EQ(web->height(), (height - 800 - 440) / 15);
  EXPECT_EQ(web->x(), tab->x() + 80 / 15);
  const QRect before = tab->geometry();
  const QSize frame = full - viewer->size();
  // A full width of 25 px is 375 twips, which is less than the 380 that TabX alone subtracts. The
  // resize is below the minimum, so the layout must stay as it was.
  viewer->resize(QSize(25, 300) - frame);  // the full window 375 twips wide: too narrow
  EXPECT_EQ(tab->geometry(), before);
}

// A report that is not ours to show, or not there: the page says why, in place of an empty page
// or a file of another folder shown as ours. Nothing waits on a FIFO.
struct UnreadableCase {
  // Names the row, and gtest uses it as the test name.
  const char* label;
  // Prepares the program folder; `outside` is a folder beside it with a REPORT.HTML of its own.
  std::function<void(const std::string& program, const std::string& outside)> prepare;
  // The exact plain text the viewer should show in place of the report.
  std::string page;
};

const UnreadableCase UnreadableCases[] = {
    {"ReportsFolderIsALink",
     [](const std::string& program, const std::string& outside) {
       fs::remove_all(program + "REPORTS");
       // REPORTS now points to the outside folder, whose own REPORT.HTML must not be shown as the
       // program's report.
       fs::create_symlink(outside, program + "REPORTS");
     },
     "The report could not be read: REPORTS in the program folder is not a folder."},
    {"ReportsFolderIsAFile",
     [](const std::string& program, const std::string&) {
       fs::remove_all(program + "REPORTS");
       WriteFile(program + "REPORTS", "<html><body>a file</body></html>");
     },
     "The report could not be read: REPORTS in the program folder is not a folder."},
    {"ReportIsALink",
     [](const std::string& program, const std::string& outside) {
       fs::remove(program + "REPORTS/REPORT.HTML");
       fs::create_symlink(outside + "REPORT.HTML", program + "REPORTS/REPORT.HTML");
     },
     "The report could not be read: REPORT.HTML in REPORTS is a link."},
    {"ReportIsAFifo",
     [](const std::string& program, const std::string&) {
       fs::remove(program + "REPORTS/REPORT.HTML");
       // Opening a FIFO for reading blocks until a writer appears, and there is none. A viewer
       // that opens it without checking the file type would hang.
       ASSERT_EQ(::mkfifo((program + "REPORTS/REPORT.HTML").c_str(), 0600), 0);
     },
     "The report could not be read: REPORT.HTML in REPORTS is not a regular file."},
    {"ReportIsMissing",
     [](const std::string& program, const std::string&) {
       fs::remove(program + "REPORTS/REPORT.HTML");
     },
     "The report could not be read: REPORT.HTML in REPORTS is missing."},
};

class UnreadableReport : public ViewerFixture,
                         public ::testing::WithParamInterface<UnreadableCase> {
 protected:
  // Puts REPORTS back as a real folder for the next test. symlink_status does not follow a link,
  // so a link or a file is removed itself and not what it points to.
  ~UnreadableReport() override {
    const std::string reports = ProgramFolder() + "REPORTS";
    if (!fs::is_directory(fs::symlink_status(reports))) fs::remove(reports);
    fs::create_directories(reports);
  }
};

TEST_P(UnreadableReport, SaysWhyInItsPage) {
  const std::string outside = testing::FreshTestFolder("outside");
  WriteFile(outside + "REPORT.HTML", "<html><body>a foreign report</body></html>");
  GetParam().prepare(ProgramFolder(), outside);
  // SIGALRM ends the process if ShowViewer blocks, so a hang shows up as a failed run.
  alarm(60);  // a viewer that waits on a FIFO ends the test here instead of never
  ReportHTML* viewer = ReportHTML::ShowViewer();
  alarm(0);
  EXPECT_EQ(Shown().toStdString(), GetParam().page);
  // Even when the report cannot be read, the viewer stays on the first report's path and does not
  // switch to another file.
  EXPECT_EQ(viewer->ShownFile().toStdString(), HtmlReportPath(HtmlReport::Report));
}

INSTANTIATE_TEST_SUITE_P(Table, UnreadableReport, ::testing::ValuesIn(UnreadableCases),
                         [](const auto& row) { return std::string(row.param.label); });

}  // namespace
}  // namespace kestrelon::gui
