#include "modal_owner.h"

#include <QApplication>
#include <QWindow>

namespace kestrelon::ui {

QWidget* InterruptedWindow() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

void OwnByInterruptedWindow(QWidget& modal) {
  QWidget* owner = InterruptedWindow();
  if (owner == nullptr || owner == &modal) return;
  QWindow* ownerWindow = owner->window()->windowHandle();
  modal.winId();  // the native window, which the manager reads its owner from as it maps
  if (QWindow* window = modal.windowHandle(); window && ownerWindow)
    window->setTransientParent(ownerWindow);
}

}  // namespace kestrelon::ui
