/*
 * Lets a left-button press on the watched area move the whole window: the platform window is asked
 * for a system move first, and only when it refuses does the filter follow the pointer itself
 * until the button is released.
 */
#include "window_drag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace kestrelon::ui {

WindowDrag::WindowDrag(QWidget* area, QWidget* window) : QObject(area), window_(window) {
  area->installEventFilter(this);
}

bool WindowDrag::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      QWindow* handle = window_->windowHandle();
      if (handle && handle->startSystemMove()) return true;
      following_ = true;
      // The pointer's offset from the frame's top-left keeps the grab point under the pointer: a
      // press at (500,300) on a frame at (450,280) gives (50,20), so a move to (600,350) puts the
      // frame at (550,330).
      grabOffset_ = mouse->globalPosition().toPoint() - window_->frameGeometry().topLeft();
      return true;
    }
    case QEvent::MouseMove:
      if (!following_) return false;
      window_->move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - grabOffset_);
      return true;
    case QEvent::MouseButtonRelease:
      if (!following_) return false;
      following_ = false;
      return true;
    default: return false;
  }
}

}  // namespace kestrelon::ui
