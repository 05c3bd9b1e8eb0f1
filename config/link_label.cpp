#include "link_label.h"

#include <QMouseEvent>
#include <QPainter>

namespace kestrelon::config {

QString ShownCaption(const char* caption) {
  return QString::fromUtf8(caption).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

LinkLabel::LinkLabel(const QString& objectName, const QString& text, QWidget* parent)
    : QLabel(text, parent) {
  setObjectName(objectName);
  setTextFormat(Qt::PlainText);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

void LinkLabel::SetUnderlined(bool underlined) {
  if (underlined_ == underlined) return;
  underlined_ = underlined;
  update();
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  if (rect().contains(event->position().toPoint())) emit clicked();
}

void LinkLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  emit hovered();
}

void LinkLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (!underlined_) return;
  // Drawn under the text itself, so the underline follows whatever font the style gives.
  QPainter painter(this);
  const QRect text =
      fontMetrics().boundingRect(contentsRect(), static_cast<int>(alignment()), QLabel::text());
  const int y = text.top() + fontMetrics().ascent() + 2;
  painter.setPen(QPen(palette().color(foregroundRole()), 1));
  painter.drawLine(text.left(), y, text.right(), y);
}

}  // namespace kestrelon::config
