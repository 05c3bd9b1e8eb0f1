/*
 * Paints the label's text elided in the middle to fit its contents width.
 */
#include "eliding_label.h"

#include <QPainter>
#include <QStyle>

namespace kestrelon::ui {

void ElidingLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = contentsRect();
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
  // Drawn through the style, so disabled text looks as a plain QLabel's does.
  style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(),
                        shown, foregroundRole());
}

}  // namespace kestrelon::ui
