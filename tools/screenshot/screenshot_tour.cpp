// Walks the tray program's main road on a real X display and saves a picture of each stop:
// the splash, the tray menu, the scan panel during and after a scan of a fixture folder, the
// virus dialog, the report viewer and the assistant. scripts/screenshot runs it under Xvfb beside a
// tray host.
//   kestrelon-screenshot-tour OUTPUT_FOLDER SCRATCH_FOLDER
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "assistant.h"
#include "frm_virus.h"
#include "media_resources.h"
#include "panel_scan.h"
#include "play_wave.h"
#include "program_files.h"
#include "program_folder.h"
#include "program_state.h"
#include "qt_services.h"
#include "report_html.h"
#include "scan_commands.h"
#include "startup.h"
#include "tray_menu.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrelon;

QString output;

void Shoot(const char* name) {
  QCoreApplication::processEvents();
  QScreen* screen = QGuiApplication::primaryScreen();
  screen->grabWindow(0).save(output + "/" + name + ".png");
}

void Write(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Serves events like the program and takes one picture part-way through the scan.
class TourPump : public EventPump {
 public:
  void ServePendingEvents() override {
    QCoreApplication::processEvents();
    if (++served_ == 3) Shoot("3-panel-during-scan");
  }
  void ServePendingEventsNow() override { QCoreApplication::processEvents(); }

 private:
  int served_ = 0;
};

// The real virus dialog, photographed and then answered with "Ignore (Skip)".
class TourVirusDialog : public VirusDialog {
 public:
  bool ShowModal(const VirusDialogData& data) override {
    gui::frmVirus dialog(data);
    QTimer::singleShot(400, &dialog, [&] {
      if (shown_++ == 0) Shoot("4-virus-dialog");
      dialog.findChild<QPushButton*>("Label6")->click();
    });
    dialog.exec();
    return false;
  }

 private:
  int shown_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  InitMediaResources();
  output = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(output);
  const fs::path scratch = fs::absolute(argv[2]);
  const fs::path program = scratch / "program";
  fs::create_directories(program);
  const fs::path built = KESTRELON_PROGRAM_FOLDER;
  for (const char* file : {files::EngineLibrary, files::PatternFile}) {
    fs::copy_file(built / file, program / file, fs::copy_options::overwrite_existing);
  }
  OverrideProgramFolder(program.string());
  if (chdir(program.c_str()) != 0) return 1;

  const fs::path tree = scratch / "fixture";
  fs::remove_all(tree);
  Write(tree / "setup.exe", "MZ a clean program");
  Write(tree / "downloads/eicar.com",
        "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*");
  Write(tree / "downloads/tools/helper.dll", "KESTRELON-TEST-SIGNATURE-1");
  for (int i = 0; i < 40; ++i)
    Write(tree / "documents" / ("letter" + std::to_string(i) + ".doc"), std::string(2000 * i, 'x'));

  gui::BindQtServices();
  TourPump pump;
  TourVirusDialog dialog;
  Services().events = &pump;
  Services().virusDialog = &dialog;

  QTimer::singleShot(1500, [] { Shoot("1-splash"); });
  QLockFile lock(QString::fromStdString(gui::InstanceLockPath()));
  gui::TrayMenu tray;
  gui::StartupOptions options;
  options.splashTime = std::chrono::milliseconds(2500);
  if (gui::Start(tray, lock, options) != gui::StartupResult::Running) return 1;
  State().customScanPath = tree.string() + "/";
  State().settings.SoundScanStart = State().settings.SoundScanReady = False16;

  QTimer::singleShot(1500, [&] {
    std::unique_ptr<QMenu> popup(tray.BuildPopup());
    const QRect icon = tray.Icon().geometry();
    const QSize size = popup->sizeHint();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QPoint at = icon.isValid() ? QPoint(icon.right() - size.width(), icon.top() - size.height())
                               : QPoint(screen.right() - size.width() - 8,
                                        screen.bottom() - size.height() - 40);
    popup->popup(at);
    QTimer::singleShot(700, [&] { Shoot("2-tray-menu"); });
    QTimer::singleShot(900, [&, menu = popup.release()] {
      menu->close();
      menu->deleteLater();
      gui::StartCustomScan();
      QTimer::singleShot(800, [] {
        gui::PanelScan::Instance()->OnStartClicked();
        Shoot("5-panel-after-scan");
        QTimer::singleShot(800, [] {
          if (gui::ReportHTML* viewer = gui::ReportHTML::Instance()) {
            viewer->raise();
            viewer->activateWindow();
          }
          Shoot("6-report-viewer");
          config::SayRudeGreeting();
          QTimer::singleShot(800, [] {
            Shoot("7-assistant");
            QApplication::exit(0);
          });
        });
      });
    });
  });
  const int result = QApplication::exec();
  gui::StopWave();
  return result;
}
