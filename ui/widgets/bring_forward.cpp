/*
 * Clears only the minimised bit of the window state, then shows, raises and activates it.
 */
#include "bring_forward.h"

namespace kestrelon::ui {

void BringForward(QWidget& window) {
  window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace kestrelon::ui
