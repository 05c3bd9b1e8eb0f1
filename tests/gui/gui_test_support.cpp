/*
 * Sets up the test process. It creates one QApplication with the media resources, binds the real
 * engine once inside a scratch program folder that holds the pattern file, and drains queued
 * events so deferred deletes and due timers run.
 */
#include "gui_test_support.h"

#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>

#include "app/core/engine.h"
#include "platform/program_files.h"
#include "resources/media/media_resources.h"

namespace kestrelon::testing {

QApplication& App() {
  static int argc = 1;
  static char name[] = "kestrelon_gui_test";
  static char* argv[] = {name, nullptr};
  // argc and argv are static because QApplication keeps referring to them for its whole life; the
  // lambda runs once per process.
  static QApplication* app = [] {
    auto* application = new QApplication(argc, argv);
    InitMediaResources();
    return application;
  }();
  return *app;
}

const std::string& UseRealEngineProgramFolder() {
  App();
  const std::string& folder = UseScratchProgramFolder(KESTRELON_ENGINE_LIBRARY);
  // Copying, changing folder and binding run only on the first call; later calls reuse the result
  // and check it again.
  static const bool bound = [&] {
    std::filesystem::copy_file(std::string(KESTRELON_PROGRAM_FOLDER) + "/" + files::PatternFile,
                               folder + files::PatternFile,
                               std::filesystem::copy_options::overwrite_existing);
    if (chdir(folder.c_str()) != 0) return false;
    return InitEngine();
  }();
  EXPECT_TRUE(bound) << "the engine library did not load";
  return folder;
}

void Settle() {
  // Three rounds, so that events posted while one round runs are handled in the next.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

}  // namespace kestrelon::testing
