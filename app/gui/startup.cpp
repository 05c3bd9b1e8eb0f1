/*
 * Runs the program's start-up and builds the message shown when the instance lock cannot be made.
 * Start takes the lock first and returns before anything is shown if another copy holds it. Only
 * with the lock taken and the program folder writable does it go on to the splash, captions,
 * housekeeping, InitProgram, settings and tray icon. It passes each step's name to the optional
 * trace as the step begins.
 */
#include "startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <cstring>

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

std::string LockNotMadeMessage(const std::string& lockPath, const LockAttempt& attempt) {
  // The folder is everything before the last slash, with "/" kept for a path directly under the
  // root: "/run.lock" gives folder "/" and name "run.lock", and "/opt/k/run.lock" gives "/opt/k"
  // and "run.lock".
  const auto slash = lockPath.rfind('/');
  const std::string folder = slash == 0 ? "/" : lockPath.substr(0, slash);
  const std::string name = lockPath.substr(slash + 1);
  std::string why;
  std::string whatToDo = "Start it from a folder you may write to.";
  const int error = attempt.error;
  const std::string itsFile = "Its file " + lockPath + " (the sign that a copy of it is running) ";
  if (attempt.outcome == LockOutcome::NotAFile) {
    why = itsFile + "is " + FileKindText(attempt.kind) + ", not a regular file.";
    whatToDo = "Remove " + lockPath + ", then start the program again.";
  } else if (attempt.outcome == LockOutcome::CannotOpen && attempt.fileExists) {
    why = itsFile + "can not be opened: " + std::strerror(error) + ".";
    whatToDo = "Remove " + lockPath + ", then start the program again.";
  } else if (attempt.outcome == LockOutcome::Taken || error == EACCES || error == EPERM ||
             error == EROFS) {
    why = "It must create its file " + name +
          " there (the sign that a copy of it is running), and write its reports there, but "
          "the folder is read-only, or you may not write to it.";
  } else {
    why = "It must create its file " + name +
          " there (the sign that a copy of it is running), but the file can not be created: " +
          std::strerror(error) + ".";
  }
  return "Kestrelon AntiVirus can not run from the folder " + folder + ".\n\n" + why + "\n\n" +
         whatToDo;
}

// The version texts are set before the engine check, so a false return leaves the counters, paths
// and flags as they were.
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

StartupResult Start(TrayMenu& tray, InstanceLock& lock, const StartupOptions& options) {
  auto step = [&](const char* name) {
    if (options.trace) options.trace(name);
  };
  step("instance");
  const std::string lockPath = InstanceLockPath();
  const LockAttempt attempt = lock.Take(lockPath, options.instanceWait);
  // Only a copy that runs holds the lock: then the program runs already.
  if (attempt.outcome == LockOutcome::HeldElsewhere) return StartupResult::SecondInstance;
  // A lock file of another user opens for reading alone, in a folder this user may not write.
  const bool folderWritable = ::faccessat(AT_FDCWD, ProgramFolder().c_str(), W_OK, AT_EACCESS) == 0;
  // Any outcome other than Taken, or a taken lock in a folder the effective user may not write,
  // releases the lock before the message is shown.
  if (attempt.outcome != LockOutcome::Taken || !folderWritable) {
    lock.Release();
    ShowMessage(LockNotMadeMessage(lockPath, attempt));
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
  // The defaults are set first, and LoadSettings then runs over them.
  DefaultSettings();
  LoadSettings();
  step("tray");
  tray.hide();
  tray.AddTrayIcon();
  SayWhenNoNotificationArea(tray);
  // Lets the events that are pending after the tray icon is added run before Start returns.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  return StartupResult::Running;
}

}  // namespace kestrelon::gui
