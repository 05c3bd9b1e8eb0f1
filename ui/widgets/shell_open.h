// Opens a web address or a document with the desktop's default program.
#ifndef KESTRELON_UI_WIDGETS_SHELL_OPEN_H
#define KESTRELON_UI_WIDGETS_SHELL_OPEN_H

#include <QString>
#include <QUrl>
#include <cstdint>

namespace kestrelon::ui {

inline constexpr int16_t ShowMaximized = 3;

// What ShellOpen hands to the desktop: a web address as it stands, anything else as a local file.
QUrl ShellTarget(const QString& target);

// The desktop decides how the program's window opens, so `windowState` is only a wish; a target
// that cannot be opened passes silently.
void ShellOpen(const QString& target, int16_t windowState);

}  // namespace kestrelon::ui

#endif
