#include "scan_commands.h"

#include "app/core/file_types.h"
#include "app/core/program_state.h"
#include "panel_scan.h"
#include "ui/widgets/bring_forward.h"

namespace kestrelon::gui {

namespace {

enum class Patterns { Defaults, Custom, AllFiles };

void StartScanCommand(Patterns patterns, ScanType type, bool allDrives) {
  // A command during a run would pull the counters and the panel from under it; the running
  // panel is only brought forward.
  if (PanelScan* panel = PanelScan::Instance(); panel && panel->Running()) {
    ui::BringForward(*panel);
    return;
  }
  auto& state = State();
  ResetScanCounters();
  switch (patterns) {
    case Patterns::Defaults: UseDefaultPatterns(); break;
    case Patterns::Custom:
      if (state.settings.CustomTypesScan != 0) {
        UseCustomPatterns();
      } else {
        UseDefaultPatterns();
      }
      break;
    case Patterns::AllFiles: UseAllFilesPattern(); break;
  }
  state.scanType = type;
  state.settings.ScanAllFixedDrives = allDrives ? True16 : False16;
  state.flags.StopRequested = false;
  ZoomSoundPending() = true;
  // Not running, so it closes; Qt deletes it once none of its handlers is on the stack.
  if (PanelScan* old = PanelScan::Instance()) old->close();
  PanelScan::Load();
}

}  // namespace

bool& ZoomSoundPending() {
  static bool pending = false;
  return pending;
}

void StartDefaultScan() { StartScanCommand(Patterns::Defaults, ScanType::Default, true); }
void StartCustomScan() { StartScanCommand(Patterns::Custom, ScanType::Custom, false); }
void StartCustomAllFilesScan() { StartScanCommand(Patterns::AllFiles, ScanType::Custom, false); }
void StartFullScan() { StartScanCommand(Patterns::AllFiles, ScanType::Full, true); }

}  // namespace kestrelon::gui
