// The program's start-up, in its fixed order: single instance, splash, menu captions, folder
// housekeeping, InitProgram, settings, tray icon.
#ifndef KESTRELON_APP_GUI_STARTUP_H
#define KESTRELON_APP_GUI_STARTUP_H

#include <chrono>
#include <functional>
#include <string>

#include "platform/instance_lock.h"
#include "splash.h"
#include "tray_menu.h"

namespace kestrelon::gui {

struct StartupOptions {
  std::chrono::milliseconds splashTime = Splash::ShowTime;
  // How long a start waits for the lock of a copy that is just ending (it lets go of the lock
  // first thing) before it takes that copy for one that runs on.
  std::chrono::milliseconds instanceWait{1000};
  // Called with each step's name as it begins ("instance", "splash", "captions",
  // "housekeeping", "init", "settings", "tray").
  std::function<void(const std::string&)> trace;
};

enum class StartupResult { Running, SecondInstance, LockNotMade, EngineMissing };

// The lock file that keeps a second copy from running.
std::string InstanceLockPath();

// What the user is told when the lock at `lockPath` cannot be taken and no running copy holds
// it: the lock path is no regular file (`attempt` says what it is), or the folder cannot be
// written (the lock taken, `attempt` is Taken then) or the file cannot be made.
std::string LockNotMadeMessage(const std::string& lockPath, const LockAttempt& attempt);

// Start-up of `tray`; `lock` is held for the life of the process. A second instance ends
// before anything is shown (silently); a lock that cannot be taken, a program folder that
// cannot be written, and a missing engine library, after their message.
StartupResult Start(TrayMenu& tray, InstanceLock& lock, const StartupOptions& options = {});

// The initialisation of the process-wide state: version texts, the engine, counters, paths,
// flags, the default patterns and the fixed drives. False when the engine library is missing.
bool InitProgram();

}  // namespace kestrelon::gui

#endif
