// A label that shows a long text shortened in the middle ("/home/…/file.exe") while its text
// stays whole. Always plain text: the labels show file names and paths.
#ifndef KESTRELON_UI_WIDGETS_ELIDING_LABEL_H
#define KESTRELON_UI_WIDGETS_ELIDING_LABEL_H

#include <QLabel>

namespace kestrelon::ui {

class ElidingLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kestrelon::ui

#endif
