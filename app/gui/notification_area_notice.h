// The program lives in its tray icon. On a desktop without a notification area (a bare window
// manager, a desktop whose tray is switched off) the icon has nowhere to go, and after the
// splash the user would see nothing at all: so the user is told, once, what is missing. The
// icon keeps waiting for a notification area and shows itself as soon as one comes.
#ifndef KESTRELON_APP_GUI_NOTIFICATION_AREA_NOTICE_H
#define KESTRELON_APP_GUI_NOTIFICATION_AREA_NOTICE_H

#include <QObject>
#include <chrono>

namespace kestrelon::gui {

inline constexpr char NoNotificationAreaMessage[] =
    "Kestrelon AntiVirus finds no notification area (system tray) on this desktop, so its icon, "
    "from which every command starts, can not be shown.\n\nStart a tray host, or switch on "
    "the desktop's notification area: the icon appears there as soon as there is one.";

// A notification area comes with the desktop, sometimes a little after the program.
inline constexpr std::chrono::milliseconds NotificationAreaGrace{5000};

// Looks `after` from now whether there is a notification area, and says so when there is none.
// Ends with `context`.
void SayWhenNoNotificationArea(QObject& context,
                               std::chrono::milliseconds after = NotificationAreaGrace);

}  // namespace kestrelon::gui

#endif
