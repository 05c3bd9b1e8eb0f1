// Update as the end-to-end test runs it: the applier's own run, without the eight seconds it
// gives the program to end. What it waits for is still there: the program's single-instance lock,
// which the test lets go of at the hand-over.
#include <QApplication>

#include "platform/program_folder.h"
#include "update/form1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Update"));
  kestrelon::update::Form1Timing timing;
  timing.installationMs = 0;
  return kestrelon::update::Form1::Run(kestrelon::ProgramFolder(), timing);
}
