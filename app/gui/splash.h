// The start-up's splash: a shield-shaped picture shown modally until its timer closes it.
#ifndef KESTRELON_APP_GUI_SPLASH_H
#define KESTRELON_APP_GUI_SPLASH_H

#include <QDialog>
#include <QImage>
#include <QTimer>
#include <chrono>

namespace kestrelon::gui {

class Splash : public QDialog {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds ShowTime{5000};

  explicit Splash(std::chrono::milliseconds showTime = ShowTime, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnCloseTick();  // Timer1_Timer

  QImage picture_;
  QTimer closeTimer_;  // Timer1
  bool loaded_ = false;
};

}  // namespace kestrelon::gui

#endif
