// While a modal window is up, Qt keeps input from every other window of the program, and on X11
// the tray icon is one of them (a small window of ours inside the tray host): a click on it
// would never reach the icon's `activated`. The watch sees the display's button presses before
// Qt sets them aside and hands one that lands on the icon to its handler, after the event.
#ifndef KESTRELON_APP_GUI_BLOCKED_TRAY_CLICK_H
#define KESTRELON_APP_GUI_BLOCKED_TRAY_CLICK_H

#include <QAbstractNativeEventFilter>
#include <QSystemTrayIcon>
#include <cstdint>
#include <functional>

namespace kestrelon::gui {

class BlockedTrayClickWatch : public QAbstractNativeEventFilter {
 public:
  // `onClick` runs (from the event loop) for each press on `icon` while a modal window is up.
  BlockedTrayClickWatch(QSystemTrayIcon& icon, std::function<void()> onClick);
  ~BlockedTrayClickWatch() override;
  BlockedTrayClickWatch(const BlockedTrayClickWatch&) = delete;
  BlockedTrayClickWatch& operator=(const BlockedTrayClickWatch&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  QSystemTrayIcon& icon_;
  std::function<void()> onClick_;
  uint8_t xInputOpcode_;  // 0 without XInput (or off X11)
};

}  // namespace kestrelon::gui

#endif
