#include "fixed_tool_window.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

namespace kestrelon::ui {

namespace {

constexpr char FramerName[] = "kestrelonFixedToolFrame";

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
      nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// Writes the window type into the native window. Qt writes its own when it makes the native
// window, and the show event comes after that and before the window is mapped, when the window
// manager reads it.
class ToolbarFramer : public QObject {
 public:
  explicit ToolbarFramer(QWidget& window) : QObject(&window), window_(window) {
    setObjectName(FramerName);
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && event->type() == QEvent::Show) Announce();
    return false;
  }

 private:
  void Announce() const {
    // Not on X11 (the offscreen platform answers with no connection): nothing to say.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (connection == nullptr || !window_.isWindow()) return;
    const xcb_atom_t types[] = {Atom(connection, "_NET_WM_WINDOW_TYPE_TOOLBAR"),
                                Atom(connection, "_NET_WM_WINDOW_TYPE_UTILITY")};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window_.winId()),
                        Atom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(std::size(types)), types);
    xcb_flush(connection);
  }

  QWidget& window_;
};

}  // namespace

void FrameAsFixedToolWindow(QWidget& window) {
  if (!FramedAsFixedToolWindow(window)) new ToolbarFramer(window);
}

bool FramedAsFixedToolWindow(const QWidget& window) {
  return window.findChild<QObject*>(FramerName, Qt::FindDirectChildrenOnly) != nullptr;
}

}  // namespace kestrelon::ui
