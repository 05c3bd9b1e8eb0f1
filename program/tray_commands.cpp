#include "tray_commands.h"

#include "config/live_update/hand_over.h"
#include "config/live_update_link.h"
#include "config/panel_cfg.h"

namespace kestrelon::program {

void AttachToTray(gui::TrayMenu& tray) {
  if (auto* item = tray.Control("KES_MENU_CONFIG"))
    item->onClick = [] { config::PanelCfg::ShowPanel(); };
  if (auto* item = tray.Control("KES_MENU_UPDATE"))
    item->onClick = [] { config::ShowLiveUpdateWindow(); };
  // The live update's hand-over ends the program as the exit item does: the tray icon goes, the
  // single-instance lock is released and the process ends at once.
  live_update::ProgramHandOver().endProgram = [&tray] { tray.OnExitClicked(); };
}

}  // namespace kestrelon::program
