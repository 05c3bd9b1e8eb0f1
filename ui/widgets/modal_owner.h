// The owner of a modal window: the window it interrupts. A modal window owned so is its owner's
// dialog to the window manager (transient for it): it stays above it, comes up with it, and is
// not lost behind it, also behind a window that stays on top of the others. The ownership is
// the native windows' alone: the modal window stays a widget of its own, so it takes nothing
// from its owner (a style sheet) and does not go with it.
#ifndef KESTRELON_UI_WIDGETS_MODAL_OWNER_H
#define KESTRELON_UI_WIDGETS_MODAL_OWNER_H

#include <QWidget>

namespace kestrelon::ui {

// The window that a modal window opened now interrupts: the modal window already up, else the
// program's active window; nullptr when neither is there.
QWidget* InterruptedWindow();

// Makes `modal`, not shown yet, the dialog of the window it interrupts, where there is one.
void OwnByInterruptedWindow(QWidget& modal);

}  // namespace kestrelon::ui

#endif
