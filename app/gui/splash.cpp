/*
 * Shows a fixed-size modal splash picture with two caption lines and closes it with a single-shot
 * timer. The constructor sizes the dialog and sets up the timer. On the first show only, showEvent
 * centres the dialog, applies the shape mask, starts the splash sound and starts the timer. The
 * timer's tick accepts the dialog, which ends its modal run.
 */
#include "splash.h"

#include <QLabel>
#include <QPainter>
#include <QScreen>

#include "app/core/scan_services.h"
#include "platform/boundary_guard.h"
#include "ui/widgets/region_from_bitmap.h"

namespace kestrelon::gui {

namespace {

// Each label is a 16-pixel strip across the parent's whole width, so the parent must already be
// sized when this is called, as the constructor does with setFixedSize.
QLabel* StartupLabel(const QString& text, int top, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font("Courier New", 8);
  font.setPointSizeF(8.25);
  font.setStyleHint(QFont::TypeWriter);
  label->setFont(font);
  label->setStyleSheet("color: white; background: transparent;");
  label->setAlignment(Qt::AlignCenter);
  label->setGeometry(0, top, parent->width(), 16);
  return label;
}

}  // namespace

Splash::Splash(std::chrono::milliseconds showTime, QWidget* parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      picture_(":/pictures/splash.png") {
  setObjectName("Splash");
  setModal(true);
  setFixedSize(455, 450);  // 6825 x 6750 twips
  setAutoFillBackground(false);
  StartupLabel("Initializing", 344, this)->setObjectName("Label1");
  StartupLabel("Scan Engine", 360, this)->setObjectName("Label2");
  closeTimer_.setObjectName("Timer1");
  closeTimer_.setSingleShot(true);
  closeTimer_.setInterval(showTime);
  connect(&closeTimer_, &QTimer::timeout, this,
          GuardedSlot("Splash::OnCloseTick", this, &Splash::OnCloseTick));
}

void Splash::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Later show events leave the position, mask, sound and timer as they are.
  if (loaded_) return;
  loaded_ = true;
  if (QScreen* screen = this->screen()) move(screen->geometry().center() - rect().center());
  Guarded("Splash::showEvent", [this] {
    ui::ChangeMask(*this, QImage(":/pictures/splash_mask.png"));
    Services().sound->PlayWave(WaveSoundId::WaveSplash, PlayMode::Asynchronous);
  });
  closeTimer_.start();
}

void Splash::OnCloseTick() {
  closeTimer_.stop();
  accept();
}

void Splash::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The white fill sits under any part of the picture that the image leaves transparent.
  painter.fillRect(rect(), Qt::white);
  painter.drawImage(0, 0, picture_);
}

}  // namespace kestrelon::gui
