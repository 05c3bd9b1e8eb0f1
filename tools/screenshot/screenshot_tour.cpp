// Walks the tray program's main road on a real X display and saves a picture of each stop:
// the splash, the tray menu and its sound submenu, the scan panel of each scan command, the
// panel during and after a scan of a fixture folder, the virus dialog, the report viewer, the
// assistant, the configuration panel's pages, a scan that follows what was saved there, the
// drag-scan window, and the live-update window before and during a download from a loopback
// server. scripts/screenshot runs it under Xvfb beside a tray host.
//   kestrelon-screenshot-tour OUTPUT_FOLDER SCRATCH_FOLDER

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/core/program_state.h"
#include "app/core/quarantine.h"
#include "app/core/support_address.h"
#include "app/gui/frm_check.h"
#include "app/gui/frm_virus.h"
#include "app/gui/panel_scan.h"
#include "app/gui/play_wave.h"
#include "app/gui/qt_services.h"
#include "app/gui/report_html.h"
#include "app/gui/scan_commands.h"
#include "app/gui/startup.h"
#include "app/gui/tray_menu.h"
#include "config/assistant.h"
#include "config/bubble.h"
#include "config/link_label.h"
#include "config/live_update/frm_update.h"
#include "config/panel_cfg.h"
#include "platform/program_files.h"
#include "platform/program_folder.h"
#include "program/tray_commands.h"
#include "resources/media/media_resources.h"
#include "tests/config/live_update/update_test_server.h"
#include "tests/update/signing_keys.h"
#include "ui/dirtree/dir_tree.h"
#include "ui/widgets/event_wait.h"
#include "ui/widgets/hot_label.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrelon;

QString output;
gui::TrayMenu* tourTray = nullptr;
fs::path tourFixture;
int tourResult = 0;

void Shoot(const char* name) {
  QCoreApplication::processEvents();
  QScreen* screen = QGuiApplication::primaryScreen();
  screen->grabWindow(0).save(output + "/" + name + ".png");
}

// Moves the selection of the open menu onto an item, as the pointer would.
void HoverMenuItem(const char* name) {
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (!menu) return;
  if (auto* parent = qobject_cast<QMenu*>(menu->parentWidget())) menu = parent;  // from a submenu
  if (QAction* action = menu->findChild<QAction*>(name)) menu->setActiveAction(action);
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

// Runs `then` once `ready` holds (looked at every 50 ms), at the latest after 15 s.
void When(std::function<bool()> ready, std::function<void()> then, int waited = 0) {
  if (ready() || waited >= 15000) {
    then();
    return;
  }
  QTimer::singleShot(50, [=] { When(ready, then, waited + 50); });
}

// The panel of each scan command once its intro is typed out in full: the whole intro text
// and each scan type beside the wordmark. The custom scan's panel comes last and stays open.
void ShootScanPanels(std::function<void()> then, size_t next = 0) {
  struct Command {
    void (*start)();
    const char* picture;
  };
  static const Command commands[] = {{gui::StartDefaultScan, "3-panel-default-scan"},
                                     {gui::StartFullScan, "3-panel-full-scan"},
                                     {gui::StartCustomScan, "3-panel-custom-scan"}};
  if (next == std::size(commands)) {
    then();
    return;
  }
  commands[next].start();
  When(
      [] {
        auto* intro = gui::PanelScan::Instance()->findChild<QLabel*>("Label33");
        return intro->text() == gui::PanelScan::IntroText;
      },
      [=] {
        Shoot(commands[next].picture);
        ShootScanPanels(then, next + 1);
      });
}

// The real virus dialog, photographed and then answered with "Ignore (Skip)".
class TourVirusDialog : public VirusDialog {
 public:
  bool ShowModal(const VirusDialogData& data) override {
    gui::frmVirus dialog(data);
    QTimer::singleShot(400, &dialog, [&] {
      if (shown_++ == 0) Shoot("4-virus-dialog");
      dialog.findChild<QPushButton*>("Label6")->click();
    });
    static_cast<void>(ui::RunModal(dialog));
    return false;
  }

 private:
  int shown_ = 0;
};

// The live-update window as the tray item opens it, then part-way through a slow pattern
// download from a loopback server, with the newer pattern version marked; then the program ends
// with the tour's result.
void ShowLiveUpdate() {
  static testing::UpdateTestServer server;
  OverrideUpdateServerHost(server.Host());
  const auto keys = test::MakeKeyPair(ProgramFolder() + "tour-signer");
  fs::rename(keys.publicKey, ProgramFolder() + files::TrustedUpdateKey);
  testing::Scenario versions;
  versions.body = "108,88,101";
  server.Answer("GET", "/downloads/updates/kestrelon.ver", versions);
  testing::Scenario patterns;
  patterns.body = QByteArray(600 * 1024, 'P');
  server.Answer("HEAD", "/downloads/updates/kestrelon.dat", patterns);
  patterns.trickleBytes = 8 * 1024;
  patterns.trickleMs = 60;
  server.Answer("GET", "/downloads/updates/kestrelon.dat", patterns);

  State().settings.SoundUpdating = False16;  // its synchronous sound would hold the road
  tourTray->Control("KES_MENU_UPDATE")->onClick();
  live_update::frmUpdate* window = live_update::frmUpdate::Instance();
  QTimer::singleShot(600, [window] {
    Shoot("22-live-update");
    QTimer::singleShot(2600, [window] {
      Shoot("23-live-update-download");
      window->close();  // cancels the download; the road then ends
      QTimer::singleShot(300, [] { QApplication::exit(tourResult); });
    });
    emit window->findChild<ui::HotLabel*>("Label11")->clicked();
  });
}

// Runs the steps one after another, far enough apart that each one's window has been drawn.
void RunSteps(std::shared_ptr<std::vector<std::function<void()>>> steps, std::size_t next = 0) {
  if (next >= steps->size()) return;
  (*steps)[next]();
  QTimer::singleShot(600, [steps, next] { RunSteps(steps, next + 1); });
}

config::PanelCfg* Panel() { return config::PanelCfg::Instance(); }

// A press and release of the left button in the middle of the widget.
void Press(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

void ClickLink(const char* name) { Press(Panel()->findChild<config::LinkLabel*>(name)); }

// A click on the state image of the file-type tree's node with this key.
void ToggleType(const char* key) {
  const config::FileTypeTree& types = Panel()->FileTypes();
  QTreeWidgetItem* item = types.Item(key);
  for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent())
    parent->setExpanded(true);
  QTreeWidget* tree = item->treeWidget();
  tree->scrollToItem(item);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, types.StateImageRect(item).center());
}

// Where the drag-scan window comes to rest, above the tray by its full frame; then the live
// update.
void ShootDragWindow() {
  gui::frmCheck* drag = gui::frmCheck::ShowWindow();
  When([drag] { return !drag->Sliding(); },
       [drag] {
         QTimer::singleShot(300, [drag] {
           Shoot("21-drag-window");
           drag->close();
           ShowLiveUpdate();
         });
       });
}
// Opens the folder tree down to `folder` from the drive "/" and clicks it.
void OpenFolder(const fs::path& folder) {
  QTreeWidget* tree = Panel()->Folders()->Tree();
  QTreeWidgetItem* node = tree->topLevelItem(0);
  for (const fs::path& part : folder.relative_path()) {
    node->setExpanded(true);
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < node->childCount() && !next; ++i) {
      if (node->child(i)->text(0).compare(QString::fromStdString(part.string()),
                                          Qt::CaseInsensitive) == 0)
        next = node->child(i);
    }
    if (!next) return;
    node = next;
  }
  tree->scrollToItem(node);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
}

// The configuration panel, opened from the tray menu: one picture of each page the user can
// reach, then the road of a user who changes options, saves and scans again; then the
// drag-scan window. The tour fails (3) when that scan left the test file out of quarantine.
void TourConfigurationPanel() {
  auto steps = std::make_shared<std::vector<std::function<void()>>>();
  steps->push_back([] { tourTray->Control("KES_MENU_CONFIG")->onClick(); });
  steps->push_back([] { Shoot("8-config-scan"); });
  const std::pair<const char*, const char*> pages[] = {
      {"Label20", "9-config-engine"},     {"Label22", "10-config-upx"},
      {"Label15", "11-config-logfiles"},  {"Label13", "12-config-sound"},
      {"Label11", "13-config-assistant"}, {"Label7", "14-config-web"},
      {"Label25", "15-config-about"}};
  for (const auto& [link, picture] : pages) {
    steps->push_back([link] { ClickLink(link); });
    steps->push_back([picture] { Shoot(picture); });
  }
  // The road of a user: custom types chosen in the tree, a sound off, quarantine on, the
  // fixture as the custom folder, saved; then a custom scan that follows all of it.
  steps->push_back([] { Press(Panel()->findChild<QRadioButton*>("Option3")); });
  steps->push_back([] { ClickLink("Label19"); });
  steps->push_back([] { ClickLink("Label8"); });
  steps->push_back([] {
    for (const char* key : {"root", "root", "P4", "P2", "inet"}) ToggleType(key);
  });
  steps->push_back([] { Shoot("16-config-file-types"); });
  steps->push_back([] { ClickLink("Label13"); });
  steps->push_back([] { Press(Panel()->findChild<QCheckBox*>("Check10")); });
  steps->push_back([] { ClickLink("Label19"); });
  steps->push_back([] {
    Press(Panel()->findChild<QRadioButton*>("Option7"));
    Press(Panel()->findChild<QRadioButton*>("Option8"));
  });
  steps->push_back([] { ClickLink("Label17"); });
  steps->push_back([] { OpenFolder(tourFixture); });
  steps->push_back([] { Shoot("17-config-folders"); });
  steps->push_back([] { ClickLink("Label14"); });
  steps->push_back([] { Shoot("18-config-after-set-path"); });
  steps->push_back([] { ClickLink("Label1"); });
  steps->push_back([] {
    // The first scan's report makes way for the next one's.
    if (gui::ReportHTML* viewer = gui::ReportHTML::Instance()) viewer->close();
    tourTray->Control("KES_MENU_SCAN_02")->onClick();
  });
  steps->push_back([] { gui::PanelScan::Instance()->OnStartClicked(); });
  steps->push_back([] { gui::PanelScan::Instance()->raise(); });
  steps->push_back([] { Shoot("19-scan-after-configuration"); });
  steps->push_back([] { gui::ReportHTML::Instance()->raise(); });
  steps->push_back([] { Shoot("20-report-after-configuration"); });
  steps->push_back([] {
    int quarantined = 0;
    for (const auto& entry : fs::directory_iterator(QuarantineFolderPath())) {
      if (entry.path().extension() != ".VIR") continue;
      std::printf("quarantined: %s\n", entry.path().filename().c_str());
      ++quarantined;
    }
    if (quarantined == 0 || fs::exists(tourFixture / "downloads/eicar.com")) tourResult = 3;
    ShootDragWindow();
  });
  RunSteps(steps);
}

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
  OverrideProgramFolder(program.string());  // the engine bridge enters it to load the library

  const fs::path tree = scratch / "fixture";
  tourFixture = tree;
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
  InstanceLock lock;
  gui::TrayMenu tray;
  program::AttachToTray(tray);
  tourTray = &tray;
  gui::StartupOptions options;
  options.splashTime = std::chrono::milliseconds(2500);
  if (gui::Start(tray, lock, options) != gui::StartupResult::Running) return 1;
  State().customScanPath = tree.string() + "/";
  State().settings.SoundScanStart = State().settings.SoundScanReady = False16;

  QTimer::singleShot(1500, [&] {
    // The menu opens as a click on the tray icon opens it: at the pointer, over the icon.
    const QRect icon = tray.Icon().geometry();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCursor::setPos(icon.isValid() ? icon.center()
                                   : QPoint(screen.right() - 16, screen.bottom() - 14));
    QTimer::singleShot(700, [] {
      HoverMenuItem("KES_MENU_SCAN_02");
      Shoot("2-tray-menu");
      HoverMenuItem("KES_MENU_SOUND_SUB");  // opens the submenu
    });
    QTimer::singleShot(1400, [] {
      Shoot("2-tray-submenu");
      while (QWidget* menu = QApplication::activePopupWidget()) menu->close();
    });
    tray.OnTrayIconMessage(gui::LeftButtonDown);  // returns once the menu has closed
    ShootScanPanels([] {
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
          config::Bubble::Instance()->close();
          TourConfigurationPanel();
        });
      });
    });
  });
  const int result = QApplication::exec();
  gui::StopWave();
  return result;
}
