// The tray menu's commands that open this folder's windows: "Advanced Configuration" and
// "Live Update".
#ifndef KESTRELON_CONFIG_TRAY_COMMANDS_H
#define KESTRELON_CONFIG_TRAY_COMMANDS_H

#include "tray_menu.h"

namespace kestrelon::config {

void AttachToTray(gui::TrayMenu& tray);

}  // namespace kestrelon::config

#endif
