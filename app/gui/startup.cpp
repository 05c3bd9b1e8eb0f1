#include "startup.h"

#include <QCoreApplication>

#include "app/core/archive_scan.h"
#include "app/core/engine.h"
#include "app/core/file_types.h"
#include "app/core/fixed_drives.h"
#include "app/core/housekeeping.h"
#include "app/core/program_state.h"
#include "app/core/settings_store.h"
#include "platform/kestrelon_version.h"
#include "platform/program_files.h"
#include "platform/program_folder.h"

namespace kestrelon::gui {

std::string InstanceLockPath() { return ProgramFolder() + files::InstanceLockFile; }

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
  if (!lock.tryLock(options.instanceWait)) return StartupResult::SecondInstance;

  step("splash");
  {
    Splash splash(options.splashTime);
    splash.exec();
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
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  return StartupResult::Running;
}

}  // namespace kestrelon::gui
