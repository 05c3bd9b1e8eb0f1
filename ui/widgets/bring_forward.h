// The one way a window the tray opens, or finds open already, is put in front of the user.
#ifndef KESTRELON_UI_WIDGETS_BRING_FORWARD_H
#define KESTRELON_UI_WIDGETS_BRING_FORWARD_H

#include <QWidget>

namespace kestrelon::ui {

// Restores the window from minimised (keeping it maximised when it was), shows, raises and
// activates it. Our windows are in no task bar, so a minimised one that stayed minimised could
// not be reached again.
void BringForward(QWidget& window);

}  // namespace kestrelon::ui

#endif
