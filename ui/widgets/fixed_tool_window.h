// The frame of a fixed tool window: a title bar with its close box (unless the window has
// none), no minimise or maximise box, no resizing. Window managers that read the Motif hints
// learn that from the flags. Openbox draws both boxes on every ordinary, dialog and utility
// window, whatever the hints say, and leaves them off only a toolbar's frame; so on X11 the
// window is also announced as a toolbar (then as a utility window, for a manager that does not
// know toolbars), each time before it is mapped.
#ifndef KESTRELON_UI_WIDGETS_FIXED_TOOL_WINDOW_H
#define KESTRELON_UI_WIDGETS_FIXED_TOOL_WINDOW_H

#include <QWidget>

namespace kestrelon::ui {

inline constexpr Qt::WindowFlags FixedToolWindow =
    Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// Announces `window`, of the fixed size it has been given, as a fixed tool window.
void FrameAsFixedToolWindow(QWidget& window);

// Whether `window` is announced so.
bool FramedAsFixedToolWindow(const QWidget& window);

}  // namespace kestrelon::ui

#endif
