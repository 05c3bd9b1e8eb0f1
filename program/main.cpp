// Kestrelon: the tray-resident scanner. It lives in its tray icon; every command starts from
// the tray menu. This is the one place that puts the program together: the tray and the scan
// panel (app/gui), the configuration and the live update (config).
#include <QApplication>

#include "app/gui/play_wave.h"
#include "app/gui/program_end.h"
#include "app/gui/qt_services.h"
#include "app/gui/startup.h"
#include "app/gui/tray_menu.h"
#include "resources/media/media_resources.h"
#include "tray_commands.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Kestrelon");
  QApplication::setQuitOnLastWindowClosed(false);
  kestrelon::InitMediaResources();
  kestrelon::gui::BindQtServices();

  kestrelon::InstanceLock lock;
  kestrelon::gui::LockReleasingEnd end(lock);
  kestrelon::Services().end = &end;
  kestrelon::gui::TrayMenu tray;
  kestrelon::program::AttachToTray(tray);
  int result = 0;
  switch (kestrelon::gui::Start(tray, lock)) {
    case kestrelon::gui::StartupResult::SecondInstance: break;
    case kestrelon::gui::StartupResult::LockNotMade:
    case kestrelon::gui::StartupResult::EngineMissing: result = 1; break;
    case kestrelon::gui::StartupResult::Running: result = QApplication::exec(); break;
  }
  // A start from now on is no second copy, however long the rest of the way out takes.
  lock.Release();
  kestrelon::gui::StopWave();  // the sample loader must be idle when the process ends
  return result;
}
