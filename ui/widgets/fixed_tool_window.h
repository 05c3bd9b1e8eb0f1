// The frame of a fixed tool window: a title bar with its close box, no minimise or maximise box,
// no resizing (the window gives itself a fixed size). The flags are all the window says: Qt
// turns them into the window type and the Motif hints every window manager reads, and what a
// manager makes of them is its own policy (openbox keeps its minimise box on every frame).
#ifndef KESTRELON_UI_WIDGETS_FIXED_TOOL_WINDOW_H
#define KESTRELON_UI_WIDGETS_FIXED_TOOL_WINDOW_H

#include <QWidget>

namespace kestrelon::ui {

inline constexpr Qt::WindowFlags FixedToolWindow =
    Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

}  // namespace kestrelon::ui

#endif
