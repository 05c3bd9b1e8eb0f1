/*
 * Draws a coloured bar across the slider's usable width, shading from green through amber to red,
 * with labelled ticks at fixed thread counts. The constructor stores the slider's range so each
 * tick sits where the slider puts that value. The preferred height is the bar, a gap and one line
 * of text.
 */
#include "thread_scale.h"

#include <QLinearGradient>
#include <QPainter>

namespace kestrelon::config {

namespace {

// Half the slider's handle: where its first and last values sit.
constexpr int Inset = 7;
constexpr int BarHeight = 6;
constexpr int Marks[] = {64, 256, 512, 1024};
constexpr int Recommended = 256;

}  // namespace

ThreadScale::ThreadScale(int minimum, int maximum, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum) {
  setObjectName("ThreadScale");
}

QSize ThreadScale::sizeHint() const { return {200, BarHeight + 4 + fontMetrics().height()}; }

void ThreadScale::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double left = Inset;
  const double span = width() - 2.0 * Inset;
  QLinearGradient heat(left, 0, left + span, 0);
  heat.setColorAt(0, QColor(10, 203, 51));
  heat.setColorAt(0.45, QColor(255, 184, 28));
  heat.setColorAt(1, QColor(229, 57, 53));
  painter.setPen(Qt::NoPen);
  painter.setBrush(heat);
  painter.drawRoundedRect(QRectF(left, 1, span, BarHeight), 3, 3);

  for (int mark : Marks) {
    // Maps the mark linearly onto the span between the insets. For example, with a range of 0 to
    // 1024 and a width of 214, the span is 200, so mark 256 sits at 7 + 200 × 256 / 1024 = 57.
    const double x = left + span * (mark - minimum_) / double(maximum_ - minimum_);
    QFont font = this->font();
    font.setBold(mark == Recommended);
    painter.setFont(font);
    painter.setPen(QColor(27, 40, 56));
    const QString text = QString::number(mark);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
    // The outer marks stay inside the scale.
    const double textLeft = std::clamp(x - textWidth / 2, 0.0, width() - textWidth);
    painter.drawText(QPointF(textLeft, BarHeight + 3 + QFontMetricsF(font).ascent()), text);
    painter.drawLine(QPointF(x, BarHeight + 1), QPointF(x, BarHeight + 3));
  }
}

}  // namespace kestrelon::config
