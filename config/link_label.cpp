#include "link_label.h"

#include <QPainter>

namespace kestrelon::config {

namespace {

// How far under the text's baseline the underline runs.
constexpr int UnderlineDrop = 2;

}  // namespace

LinkLabel::LinkLabel(const QString& objectName, const QString& text, QWidget* parent)
    : ClickableLabel(objectName, text, parent) {
  setTextFormat(Qt::PlainText);
  setAttribute(Qt::WA_Hover);
}

void LinkLabel::SetUnderlined(bool underlined) {
  if (underlined_ == underlined) return;
  underlined_ = underlined;
  update();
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
  const int y = text.top() + fontMetrics().ascent() + UnderlineDrop;
  painter.setPen(QPen(palette().color(foregroundRole()), 1));
  painter.drawLine(text.left(), y, text.right(), y);
}

}  // namespace kestrelon::config
