#include "tray_commands.h"

#include "boundary_guard.h"
#include "live_update_link.h"
#include "panel_cfg.h"

namespace kestrelon::config {

void AttachToTray(gui::TrayMenu& tray) {
  if (auto* item = tray.Control("KES_MENU_CONFIG"))
    item->onClick = [] { Guarded("Advanced Configuration", [] { PanelCfg::ShowPanel(); }); };
  if (auto* item = tray.Control("KES_MENU_UPDATE"))
    item->onClick = [] { Guarded("Live Update", [] { ShowLiveUpdateWindow(); }); };
}

}  // namespace kestrelon::config
