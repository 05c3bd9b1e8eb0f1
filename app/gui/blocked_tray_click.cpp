#include "blocked_tray_click.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/boundary_guard.h"

namespace kestrelon::gui {

namespace {

// XInput 2, through which Qt takes the pointer where the server has it: its button press, and
// where the event carries the pointer's place on the screen (16.16 fixed point; xcb puts its
// own four bytes after the first 32 of every event).
constexpr uint16_t XiButtonPress = 4;
constexpr size_t XiRootXOffset = 36;
constexpr size_t XiRootYOffset = 40;

uint8_t XInputOpcode() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (connection == nullptr) return 0;
  constexpr char Name[] = "XInputExtension";
  xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
      connection, xcb_query_extension(connection, sizeof Name - 1, Name), nullptr);
  const uint8_t opcode = reply && reply->present ? reply->major_opcode : 0;
  std::free(reply);
  return opcode;
}

int32_t Field32(const uint8_t* event, size_t offset) {
  int32_t value;
  std::memcpy(&value, event + offset, sizeof value);
  return value;
}

// Where a button press landed on the screen, in the display's pixels; nothing for any other
// event.
std::optional<QPoint> PressedAt(const QByteArray& eventType, const void* message,
                                uint8_t xInputOpcode) {
  if (eventType != "xcb_generic_event_t") return std::nullopt;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  const uint8_t type = event->response_type & 0x7f;
  if (type == XCB_BUTTON_PRESS) {
    const auto* press = static_cast<const xcb_button_press_event_t*>(message);
    return QPoint(press->root_x, press->root_y);
  }
  if (type != XCB_GE_GENERIC || xInputOpcode == 0) return std::nullopt;
  const auto* generic = static_cast<const xcb_ge_generic_event_t*>(message);
  if (generic->extension != xInputOpcode || generic->event_type != XiButtonPress)
    return std::nullopt;
  const auto* bytes = static_cast<const uint8_t*>(message);
  return QPoint(Field32(bytes, XiRootXOffset) >> 16, Field32(bytes, XiRootYOffset) >> 16);
}

}  // namespace

BlockedTrayClickWatch::BlockedTrayClickWatch(QSystemTrayIcon& icon, std::function<void()> onClick)
    : icon_(icon), onClick_(std::move(onClick)), xInputOpcode_(XInputOpcode()) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

BlockedTrayClickWatch::~BlockedTrayClickWatch() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

bool BlockedTrayClickWatch::nativeEventFilter(const QByteArray& eventType, void* message,
                                              qintptr*) {
  Guarded("BlockedTrayClickWatch::nativeEventFilter", [&] {
    if (QApplication::activeModalWidget() == nullptr || !icon_.isVisible()) return;
    const std::optional<QPoint> at = PressedAt(eventType, message, xInputOpcode_);
    if (!at) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    if (!icon_.geometry().contains(QPoint(qRound(at->x() / ratio), qRound(at->y() / ratio))))
      return;
    QTimer::singleShot(0, &icon_, GuardedSlot("BlockedTrayClickWatch: click", onClick_));
  });
  return false;  // Qt goes on with the event as ever
}

}  // namespace kestrelon::gui
