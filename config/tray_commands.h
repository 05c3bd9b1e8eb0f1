// The tray menu's commands that open this folder's windows: "Advanced Configuration" and
// "Live Update"; and the live update's way of ending the program for Update.
#ifndef KESTRELON_CONFIG_TRAY_COMMANDS_H
#define KESTRELON_CONFIG_TRAY_COMMANDS_H

#include "tray_menu.h"

namespace kestrelon::config {

// The tray outlives the program's event loop.
void AttachToTray(gui::TrayMenu& tray);

}  // namespace kestrelon::config

#endif
