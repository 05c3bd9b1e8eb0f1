// update: installs the components that the live update staged, then starts Kestrelon again.
#include <QApplication>

#include "form1.h"
#include "platform/program_folder.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Update"));
  return kestrelon::update::Form1::Run(kestrelon::ProgramFolder());
}
