// The menu icons of the tray menu's image list and the program's own icon.
#ifndef KESTRELON_TOOLS_MEDIA_ART_ICONS_H
#define KESTRELON_TOOLS_MEDIA_ART_ICONS_H

#include <QImage>

namespace kestrelon::art {

inline constexpr int MenuIconCount = 14;

// Menu icon `number` (1-based, as the menu's captions count them) at size x size pixels.
QImage MenuIcon(int number, int size);

// The program's icon (the tray shows it) at size x size pixels.
QImage ProgramIcon(int size);

}  // namespace kestrelon::art

#endif
