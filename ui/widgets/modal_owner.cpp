#include "modal_owner.h"

#include <QApplication>

namespace kestrelon::ui {

QWidget* InterruptedWindow() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

}  // namespace kestrelon::ui
