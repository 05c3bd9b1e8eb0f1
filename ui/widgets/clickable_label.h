// A label that answers a click as a button does: the left button pressed on it and released on
// it, with a hand for a pointer. What a press looks like is each kind of label's own business:
// it reads Pressed() when it paints.
#ifndef KESTRELON_UI_WIDGETS_CLICKABLE_LABEL_H
#define KESTRELON_UI_WIDGETS_CLICKABLE_LABEL_H

#include <QLabel>

namespace kestrelon::ui {

class ClickableLabel : public QLabel {
  Q_OBJECT

 public:
  ClickableLabel(const QString& objectName, const QString& text, QWidget* parent);

 signals:
  void clicked();

 protected:
  bool Pressed() const { return pressed_; }
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

}  // namespace kestrelon::ui

#endif
