// The one application object of a Qt test of the UI components.
#ifndef KESTRELON_TESTS_UI_UI_TEST_APP_H
#define KESTRELON_TESTS_UI_UI_TEST_APP_H

#include <QApplication>

namespace kestrelon::ui::testing {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "kestrelon_ui_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);  // lives until the process ends
  return *app;
}

}  // namespace kestrelon::ui::testing

#endif
