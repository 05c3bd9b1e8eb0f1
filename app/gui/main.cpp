// Kestrelon: the tray-resident scanner. It lives in its tray icon; every command starts from
// the tray menu.
#include <QApplication>
#include <QLockFile>

#include "media_resources.h"
#include "play_wave.h"
#include "program_end.h"
#include "qt_services.h"
#include "startup.h"
#include "tray_commands.h"
#include "tray_menu.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Kestrelon");
  QApplication::setQuitOnLastWindowClosed(false);
  kestrelon::InitMediaResources();
  kestrelon::gui::BindQtServices();

  QLockFile lock(QString::fromStdString(kestrelon::gui::InstanceLockPath()));
  kestrelon::gui::LockReleasingEnd end(lock);
  kestrelon::Services().end = &end;
  kestrelon::gui::TrayMenu tray;
  kestrelon::config::AttachToTray(tray);
  int result = 0;
  switch (kestrelon::gui::Start(tray, lock)) {
    case kestrelon::gui::StartupResult::SecondInstance: break;
    case kestrelon::gui::StartupResult::EngineMissing: result = 1; break;
    case kestrelon::gui::StartupResult::Running: result = QApplication::exec(); break;
  }
  // A start from now on is no second copy, however long the rest of the way out takes.
  lock.unlock();
  kestrelon::gui::StopWave();  // the sample loader must be idle when the process ends
  return result;
}
