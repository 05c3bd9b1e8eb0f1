// The tray menu's four scan commands: each prepares a scan (patterns, drives, counters) and
// opens a fresh scan panel.
#ifndef KESTRELON_APP_GUI_SCAN_COMMANDS_H
#define KESTRELON_APP_GUI_SCAN_COMMANDS_H

namespace kestrelon::gui {

void StartDefaultScan();
void StartCustomScan();
void StartCustomAllFilesScan();
void StartFullScan();

// Set by every scan command, cleared by the panel's first activation: the zoom sound plays
// once per command.
bool& ZoomSoundPending();

}  // namespace kestrelon::gui

#endif
