#include "blocked_tray_click.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QCoreApplication>
#include <QScreen>
#include <QTimer>
#include <optional>

#include "platform/boundary_guard.h"

namespace kestrelon::gui {

namespace {

// Where an X11 button press landed on the screen, in Qt's coordinates; nothing for any other
// event.
std::optional<QPoint> PressedAt(const QByteArray& eventType, const void* message) {
  if (eventType != "xcb_generic_event_t") return std::nullopt;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_BUTTON_PRESS) return std::nullopt;
  const auto* press = static_cast<const xcb_button_press_event_t*>(message);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
  return QPoint(qRound(press->root_x / ratio), qRound(press->root_y / ratio));
}

}  // namespace

BlockedTrayClickWatch::BlockedTrayClickWatch(QSystemTrayIcon& icon, std::function<void()> onClick)
    : icon_(icon), onClick_(std::move(onClick)) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

BlockedTrayClickWatch::~BlockedTrayClickWatch() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

bool BlockedTrayClickWatch::nativeEventFilter(const QByteArray& eventType, void* message,
                                              qintptr*) {
  Guarded("BlockedTrayClickWatch::nativeEventFilter", [&] {
    if (QApplication::activeModalWidget() == nullptr || !icon_.isVisible()) return;
    const std::optional<QPoint> at = PressedAt(eventType, message);
    if (!at || !icon_.geometry().contains(*at)) return;
    QTimer::singleShot(0, &icon_, GuardedSlot("BlockedTrayClickWatch: click", onClick_));
  });
  return false;  // Qt goes on with the event as ever
}

}  // namespace kestrelon::gui
