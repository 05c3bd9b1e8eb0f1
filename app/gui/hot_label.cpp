/*
 * Makes a label act as a flat button. Press, release and hover set two flags, and each change asks
 * for a repaint. paintEvent lays a translucent rounded face under the label's own text or picture.
 * clicked is emitted only for a left press followed by a left release inside the label.
 */
#include "hot_label.h"

#include <QMouseEvent>
#include <QPainter>

namespace kestrelon::gui {

HotLabel::HotLabel(const QString& objectName, const QString& text, QWidget* parent)
    : QLabel(text, parent) {
  setObjectName(objectName);
  setAttribute(Qt::WA_TranslucentBackground);
  setAlignment(Qt::AlignCenter);
  setCursor(Qt::PointingHandCursor);
}

void HotLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = true;
    update();
  }
}

void HotLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  update();
  // A release outside the label clears the pressed look without emitting clicked, so dragging off
  // the label cancels the click.
  if (rect().contains(event->position().toPoint())) emit clicked();
}

void HotLabel::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void HotLabel::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

void HotLabel::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The disabled look wins over pressed, and pressed over hovered. The half-pixel inset keeps
    // the antialiased edge inside the widget.
    if (!isEnabled()) {
      painter.setBrush(QColor(10, 16, 24, 150));
      painter.drawRoundedRect(face, 5, 5);
    } else if (pressed_) {
      painter.setBrush(QColor(0, 0, 0, 70));
      painter.drawRoundedRect(face, 5, 5);
    } else if (hovered_) {
      painter.setBrush(QColor(255, 255, 255, 36));
      painter.drawRoundedRect(face, 5, 5);
    }
  }
  QLabel::paintEvent(event);
}

}  // namespace kestrelon::gui
