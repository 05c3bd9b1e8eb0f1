// The program's own scan as a user runs it: the scan panel on a real X display, Start pressed,
// timed until the run has written its summary and opened the report viewer. Run beside
// whole_scan_bench on the same tree (scripts/bench-panel-scan does both under Xvfb), it shows
// what the windows add to the scan.
//
//   panel_scan_bench --tree DIR [--all-files] [--rounds R]
//
// The sounds are switched off (with no audio device they return at once anyway) and the virus
// dialog is suppressed, so that only the scan and its windows are timed. Each figure is the
// best of R runs; the paint count is that of the last run.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/core/program_state.h"
#include "app/core/settings_store.h"
#include "app/gui/panel_scan.h"
#include "app/gui/qt_services.h"
#include "app/gui/report_html.h"
#include "app/gui/scan_commands.h"
#include "app/gui/startup.h"
#include "bench_support.h"
#include "platform/program_files.h"
#include "platform/program_folder.h"
#include "resources/media/media_resources.h"

namespace fs = std::filesystem;
using namespace kestrelon;

namespace {

// Counts the paints of the scan panel and its controls.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && widget->window() == gui::PanelScan::Instance()) ++paints;
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  const bench::BenchArguments args(argc, argv);
  const std::string given = args.Text("--tree", "");
  if (given.empty()) {
    std::fprintf(stderr, "panel_scan_bench: --tree DIR is required\n");
    return 2;
  }
  const bool allFiles = args.Flag("--all-files");
  const int rounds = args.Number("--rounds", 3, 1);
  // Before the program folder becomes the current one.
  const std::string tree = AddBackslash(fs::absolute(given).string());
  InitMediaResources();
  if (!bench::PrepareProgramFolder("panel-program", bench::DefaultPatternFile())) return 1;
  gui::BindQtServices();
  if (!gui::InitProgram()) return 1;
  DefaultSettings();
  auto& settings = State().settings;
  settings.SoundZoomIn = settings.SoundScanStart = settings.SoundScanReady =
      settings.SoundVirusFound = settings.SoundNoVirus = False16;
  settings.CustomTypesScan = False16;  // a custom scan with the 27 default patterns
  State().flags.SuppressVirusDialog = true;

  PaintCounter counter;
  app.installEventFilter(&counter);
  double best = 1e300;
  for (int round = 0; round < rounds; ++round) {
    State().customScanPath = tree;
    if (allFiles)
      gui::StartCustomAllFilesScan();
    else
      gui::StartCustomScan();
    gui::PanelScan* panel = gui::PanelScan::Instance();
    if (panel == nullptr) return 1;
    // The panel is on screen and its intro has stopped typing before Start is pressed.
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    counter.paints = 0;
    QElapsedTimer clock;
    clock.start();
    panel->OnStartClicked();
    best = std::min(best, static_cast<double>(clock.nsecsElapsed()) / 1e9);
    delete gui::ReportHTML::Instance();
  }
  const auto& counters = State().counters;
  std::printf("panel scan (Start to summary) %8.3f s  %10.0f files/s  %d files  %d paints\n", best,
              counters.FileCount / best, counters.FileCount, counter.paints);
  delete gui::PanelScan::Instance();
  return counters.FileCount > 0 ? 0 : 2;
}
