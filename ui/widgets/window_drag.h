// Lets the user drag a borderless window by one of its areas: the window manager moves it
// where it can, otherwise the window follows the pointer itself.
#ifndef KESTRELON_UI_WIDGETS_WINDOW_DRAG_H
#define KESTRELON_UI_WIDGETS_WINDOW_DRAG_H

#include <QObject>
#include <QPoint>

class QWidget;

namespace kestrelon::ui {

class WindowDrag : public QObject {
  Q_OBJECT

 public:
  // Watches `area`, a widget of `window` (or the window itself).
  WindowDrag(QWidget* area, QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  bool following_ = false;
  QPoint grabOffset_;
};

}  // namespace kestrelon::ui

#endif
