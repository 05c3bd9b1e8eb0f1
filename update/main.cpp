// update: installs the components that the live update staged, then starts Kestrelon again.
#include <QApplication>

#include "form1.h"
#include "program_folder.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Update"));
  kestrelon::update::Form1 form(kestrelon::ProgramFolder());
  if (!form.Load()) return 0;
  QObject::connect(&form, &kestrelon::update::Form1::finished, &app, &QApplication::quit,
                   Qt::QueuedConnection);
  form.show();
  return QApplication::exec();
}
