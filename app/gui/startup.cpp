#include "startup.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>
#include <cerrno>
#include <csignal>

#include "app/core/archive_scan.h"
#include "app/core/engine.h"
#include "app/core/file_types.h"
#include "app/core/fixed_drives.h"
#include "app/core/housekeeping.h"
#include "app/core/program_state.h"
#include "app/core/settings_store.h"
#include "notification_area_notice.h"
#include "platform/kestrelon_version.h"
#include "platform/program_files.h"
#include "platform/program_folder.h"
#include "ui/widgets/event_wait.h"

namespace kestrelon::gui {

std::string InstanceLockPath() { return ProgramFolder() + files::InstanceLockFile; }

namespace {

// True when the lock that `lock` could not take names a process that still runs (or one of
// another machine, which cannot be told). QLockFile removes the lock of a copy that has ended,
// unless the folder forbids that; such a lock, and one that cannot be read, is no sign of
// another copy.
bool HeldByRunningCopy(const QLockFile& lock) {
  qint64 pid = 0;
  QString host;
  QString application;
  if (!lock.getLockInfo(&pid, &host, &application)) return false;
  if (!host.isEmpty() && host != QSysInfo::machineHostName()) return true;  // cannot tell
  return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

}  // namespace

std::string LockNotMadeMessage(const std::string& lockPath, QLockFile::LockError error) {
  const QFileInfo lock(QString::fromStdString(lockPath));
  const std::string name = lock.fileName().toStdString();
  const std::string mustCreate =
      "It must create its file " + name + " there (the sign that a copy of it is running), but ";
  std::string why;
  switch (error) {
    case QLockFile::PermissionError:
      why = mustCreate + "the folder is read-only, or you may not write to it.";
      break;
    case QLockFile::LockFailedError:
      why = "It finds a " + name + " there that no running copy holds, and can not remove it.";
      break;
    default: why = mustCreate + "the file can not be created (the disk may be full)."; break;
  }
  return "Kestrelon AntiVirus can not run from the folder " + lock.absolutePath().toStdString() +
         ".\n\n" + why + "\n\nStart it from a folder you may write to.";
}

bool InitProgram() {
  auto& state = State();
  state.interfaceVersionText = ProgramVersionText;
  state.engineVersionText = DefaultEngineVersionText;
  state.patternVersionText = DefaultPatternVersionText;
  if (!InitEngine()) return false;
  state.counters = ScanCounters{};
  state.fixedDrives.roots = {"/"};
  state.customScanPath = "/";
  state.quarantineMoveEnabled = false;
  state.quarantineCopyEnabled = false;
  state.flags.ScanPanelOpen = false;
  state.flags.ArchiveScanActive = false;
  state.flags.DragScanMode = false;
  UseDefaultPatterns();
  ListFixedDrives();
  // The assistant's first position, title and body ("Welcome, stranger", "Hello.").
  state.assistantPosition = AssistantPosition{};
  state.assistant = AssistantMessage{};
  return true;
}

StartupResult Start(TrayMenu& tray, QLockFile& lock, const StartupOptions& options) {
  auto step = [&](const char* name) {
    if (options.trace) options.trace(name);
  };
  step("instance");
  lock.setStaleLockTime(std::chrono::milliseconds::zero());
  if (!lock.tryLock(options.instanceWait)) {
    // Only a lock that another running copy holds means that the program runs already.
    if (lock.error() == QLockFile::LockFailedError && HeldByRunningCopy(lock))
      return StartupResult::SecondInstance;
    ShowMessage(LockNotMadeMessage(lock.fileName().toStdString(), lock.error()));
    return StartupResult::LockNotMade;
  }

  step("splash");
  {
    // Qt serves pending events while it shows a splash screen before the program's event loop
    // runs, so the splash's close can come before the splash's own loop.
    Splash splash(options.splashTime);
    static_cast<void>(ui::RunModal(splash));
  }
  step("captions");
  tray.AttachMenuEngine();
  tray.PrepareCaptions();
  step("housekeeping");
  FolderHousekeeping(ProgramFolder());
  RemoveArchiveScratchFolders();
  step("init");
  if (!InitProgram()) return StartupResult::EngineMissing;
  step("settings");
  DefaultSettings();
  LoadSettings();
  step("tray");
  tray.hide();
  tray.AddTrayIcon();
  SayWhenNoNotificationArea(tray);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  return StartupResult::Running;
}

}  // namespace kestrelon::gui
