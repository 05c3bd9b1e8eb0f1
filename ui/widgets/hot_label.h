// A transparent label that acts as a button over a picture: the picture shows the button's
// face, the label its text and its hot area. A disabled one is dimmed.
#ifndef KESTRELON_UI_WIDGETS_HOT_LABEL_H
#define KESTRELON_UI_WIDGETS_HOT_LABEL_H

#include "clickable_label.h"

namespace kestrelon::ui {

class HotLabel : public ClickableLabel {
  Q_OBJECT

 public:
  HotLabel(const QString& objectName, const QString& text, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool hovered_ = false;
};

}  // namespace kestrelon::ui

#endif
