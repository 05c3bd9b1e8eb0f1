// The coloured scale under the scan-thread slider: green for few threads, red for many, with
// the marks 64, 256 (bold, the recommended value), 512 and 1024 under their slider places.
#ifndef KESTRELON_CONFIG_THREAD_SCALE_H
#define KESTRELON_CONFIG_THREAD_SCALE_H

#include <QWidget>

namespace kestrelon::config {

class ThreadScale : public QWidget {
  Q_OBJECT

 public:
  ThreadScale(int minimum, int maximum, QWidget* parent);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int minimum_;
  int maximum_;
};

}  // namespace kestrelon::config

#endif
