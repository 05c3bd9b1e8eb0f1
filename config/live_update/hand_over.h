// The hand-over from the live update to Update: start the applier from the program folder, then
// end this program so that the applier can replace its files. Both steps go through this seam;
// tests put recorders in it so that their own process goes on.
#ifndef KESTRELON_CONFIG_LIVE_UPDATE_HAND_OVER_H
#define KESTRELON_CONFIG_LIVE_UPDATE_HAND_OVER_H

#include <functional>

namespace kestrelon::live_update {

struct HandOver {
  // Starts the program folder's `update`, detached, without arguments; false when it could not
  // be started.
  std::function<bool()> startUpdate;
  // Removes the tray icon, releases the single-instance lock and ends the process.
  std::function<void()> endProgram;
};

// The steps in use. startUpdate starts the real applier; endProgram ends the process through
// the program's end (which releases the single-instance lock) until the tray binds its exit
// item (AttachToTray).
HandOver& ProgramHandOver();

}  // namespace kestrelon::live_update

#endif
