// Fixtures for the widget tests: the application object, a scratch program folder with the
// real engine library and the default pattern file, and small file helpers.
#ifndef KESTRELON_TESTS_GUI_GUI_TEST_SUPPORT_H
#define KESTRELON_TESTS_GUI_GUI_TEST_SUPPORT_H

#include <QApplication>
#include <string>

#include "tests/app/scan_test_support.h"

namespace kestrelon::testing {

// The standard anti-virus test file; the default pattern file knows it as "EICAR-Test-File".
inline constexpr char EicarText[] =
    "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

QApplication& App();

// The scratch program folder with the real engine and the default KESTRELON.DAT, the current
// folder changed to it and the engine bound (once per process). INFECTED and REPORTS are empty.
const std::string& UseRealEngineProgramFolder();

// A base for fixtures whose members need the engine bound before they are made (a tray, a
// window): base classes are made before members.
struct WithRealEngine {
  WithRealEngine() { UseRealEngineProgramFolder(); }
};

// Lets queued events (deleteLater, timers due) run.
void Settle();

}  // namespace kestrelon::testing

#endif
