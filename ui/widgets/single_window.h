// The windows the program keeps one of: the scan panel, the drop window, the report viewer, the
// configuration panel, the live update and the assistant's bubble. Qt owns each of them and
// deletes it once it has closed (WA_DeleteOnClose), never we by hand; the place that names the
// open one only watches it (QPointer), so it never names a window that is gone.
//
// A handler that serves pending events lets other handlers run inside it, and one of those may
// close its window. Qt would then delete the window as soon as control is back in the serving,
// with the first handler still on the stack. While a HandlerScope of the window is open, the
// window is not deleted on close; when the last scope ends, a window that has closed is handed
// to Qt's deleteLater() once, so it is gone when control is back in the event loop.
#ifndef KESTRELON_UI_WIDGETS_SINGLE_WINDOW_H
#define KESTRELON_UI_WIDGETS_SINGLE_WINDOW_H

#include <QPointer>
#include <QWidget>

namespace kestrelon::ui {

template <typename Window>
class SingleWindow {
 public:
  // The open window, or nullptr.
  Window* Get() const { return window_.data(); }

  // `window` is the open one from now on; Qt deletes it once it has closed.
  void Keep(Window* window) {
    window->setAttribute(Qt::WA_DeleteOnClose);
    window_ = window;
  }

  // `window` closes (or goes): it is no longer the open one, so the next show makes a fresh one
  // while this one waits for Qt to delete it.
  void Release(const QWidget* window) {
    if (window_.data() == window) window_.clear();
  }

 private:
  QPointer<Window> window_;
};

class DeletionHold;

class [[nodiscard]] HandlerScope {
 public:
  explicit HandlerScope(QWidget& window);
  ~HandlerScope();
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;

 private:
  QPointer<DeletionHold> hold_;
};

}  // namespace kestrelon::ui

#endif
