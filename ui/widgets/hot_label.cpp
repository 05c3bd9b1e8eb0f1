/*
 * Paints a translucent rounded tint for the label's state, then lets QLabel draw the centred text
 * above it. Disabled wins over pressed, and pressed over hovered; with none of them no tint is
 * drawn, so only the picture behind shows.
 */
#include "hot_label.h"

#include <QPainter>

namespace kestrelon::ui {

namespace {

// Tints laid over the panel's picture behind the label's text.
constexpr QColor DisabledVeil(10, 16, 24, 150);
constexpr QColor PressedShade(0, 0, 0, 70);
constexpr QColor HoverLight(255, 255, 255, 36);
constexpr qreal CornerRadius = 5;

}  // namespace

HotLabel::HotLabel(const QString& objectName, const QString& text, QWidget* parent)
    : ClickableLabel(objectName, text, parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAlignment(Qt::AlignCenter);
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
    // Scoped so this painter is finished before QLabel::paintEvent opens its own on the same
    // widget.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Inset by half a pixel so the antialiased edge lies inside the widget.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!isEnabled()) {
      painter.setBrush(DisabledVeil);
      painter.drawRoundedRect(face, CornerRadius, CornerRadius);
    } else if (Pressed()) {
      painter.setBrush(PressedShade);
      painter.drawRoundedRect(face, CornerRadius, CornerRadius);
    } else if (hovered_) {
      painter.setBrush(HoverLight);
      painter.drawRoundedRect(face, CornerRadius, CornerRadius);
    }
  }
  QLabel::paintEvent(event);
}

}  // namespace kestrelon::ui
