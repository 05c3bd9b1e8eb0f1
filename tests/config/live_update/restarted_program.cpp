// The program as Update starts it again, in the end-to-end test: the real start-up of the tray
// program (single instance, splash, housekeeping, the engine from the program folder, the
// settings), after which it writes the versions it now runs with into "restarted.txt" in its
// program folder and ends.
#include <unistd.h>

#include <QApplication>
#include <fstream>

#include "app/core/program_state.h"
#include "app/gui/startup.h"
#include "app/gui/tray_menu.h"
#include "platform/program_folder.h"
#include "resources/media/media_resources.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kestrelon::InitMediaResources();
  const std::string& folder = kestrelon::ProgramFolder();
  if (chdir(folder.c_str()) != 0) return 1;
  kestrelon::InstanceLock lock;
  kestrelon::gui::TrayMenu tray;
  kestrelon::gui::StartupOptions options;
  options.splashTime = std::chrono::milliseconds(50);
  if (kestrelon::gui::Start(tray, lock, options) != kestrelon::gui::StartupResult::Running)
    return 1;
  const auto& state = kestrelon::State();
  std::ofstream(folder + "restarted.txt") << "interface " << state.interfaceVersionText << "\n"
                                          << "engine " << state.engineVersionText << "\n"
                                          << "pattern " << state.patternVersionText << "\n";
  return 0;
}
