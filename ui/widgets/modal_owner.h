// The owner of a modal window: the window it interrupts. A modal window owned so is its owner's
// dialog to the window manager (transient for it): it stays above it, comes up with it, and is
// not lost behind it, also behind a window that stays on top of the others.
#ifndef KESTRELON_UI_WIDGETS_MODAL_OWNER_H
#define KESTRELON_UI_WIDGETS_MODAL_OWNER_H

#include <QWidget>

namespace kestrelon::ui {

// The window that a modal window opened now interrupts: the modal window already up, else the
// program's active window; nullptr when neither is there.
QWidget* InterruptedWindow();

}  // namespace kestrelon::ui

#endif
