// Where the tray meets the configuration: the tray menu's commands that open the configuration's
// windows ("Advanced Configuration" and "Live Update"), and the live update's way of ending the
// program for Update.
#ifndef KESTRELON_PROGRAM_TRAY_COMMANDS_H
#define KESTRELON_PROGRAM_TRAY_COMMANDS_H

#include "app/gui/tray_menu.h"

namespace kestrelon::program {

// The tray outlives the program's event loop.
void AttachToTray(gui::TrayMenu& tray);

}  // namespace kestrelon::program

#endif
