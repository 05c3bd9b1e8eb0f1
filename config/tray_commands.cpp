#include "tray_commands.h"

#include "boundary_guard.h"
#include "hand_over.h"
#include "live_update_link.h"
#include "panel_cfg.h"

namespace kestrelon::config {

void AttachToTray(gui::TrayMenu& tray) {
  if (auto* item = tray.Control("KES_MENU_CONFIG")) item->onClick = [] { PanelCfg::ShowPanel(); };
  if (auto* item = tray.Control("KES_MENU_UPDATE")) item->onClick = [] { ShowLiveUpdateWindow(); };
  // The live update's hand-over ends the program as the exit item does: the tray icon goes, the
  // single-instance lock is released and the process ends at once.
  live_update::ProgramHandOver().endProgram = [&tray] { tray.OnExitClicked(); };
}

}  // namespace kestrelon::config
