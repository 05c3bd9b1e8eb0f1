/*
 * Schedules a single check, ending with `context`, that shows NoNotificationAreaMessage if no
 * system tray is there when the timer fires.
 */
#include "notification_area_notice.h"

#include <QSystemTrayIcon>
#include <QTimer>

#include "app/core/scan_services.h"
#include "platform/boundary_guard.h"

namespace kestrelon::gui {

void SayWhenNoNotificationArea(QObject& context, std::chrono::milliseconds after) {
  QTimer::singleShot(after, &context, GuardedSlot("SayWhenNoNotificationArea", [] {
                       if (!QSystemTrayIcon::isSystemTrayAvailable())
                         ShowMessage(NoNotificationAreaMessage);
                     }));
}

}  // namespace kestrelon::gui
