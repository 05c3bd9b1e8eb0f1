#include "brand.h"

#include <QLinearGradient>
#include <QRadialGradient>

namespace kestrelon::art {

void Smooth(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

QPainterPath ShieldPath(const QRectF& box) {
  const double w = box.width();
  const double h = box.height();
  const double r = w * 0.12;
  QPainterPath path;
  path.moveTo(box.left() + r, box.top());
  path.lineTo(box.right() - r, box.top());
  path.quadTo(box.right(), box.top(), box.right(), box.top() + r);
  path.lineTo(box.right(), box.top() + h * 0.42);
  path.cubicTo(box.right(), box.top() + h * 0.72, box.left() + w * 0.72, box.top() + h * 0.9,
               box.center().x(), box.bottom());
  path.cubicTo(box.left() + w * 0.28, box.top() + h * 0.9, box.left(), box.top() + h * 0.72,
               box.left(), box.top() + h * 0.42);
  path.lineTo(box.left(), box.top() + r);
  path.quadTo(box.left(), box.top(), box.left() + r, box.top());
  path.closeSubpath();
  return path;
}

void PaintEmblem(QPainter& painter, const QRectF& box) {
  painter.save();
  Smooth(painter);
  const double w = box.width();
  QPainterPath shield = ShieldPath(box);
  QLinearGradient face(box.topLeft(), box.bottomRight());
  face.setColorAt(0, Signal.lighter(125));
  face.setColorAt(1, SignalDark);
  painter.setPen(QPen(Paper, std::max(1.0, w * 0.05)));
  painter.setBrush(face);
  painter.drawPath(shield);

  // Radar rings and a sweep, clipped to the shield's face.
  painter.setClipPath(shield);
  const QPointF hub(box.center().x(), box.top() + box.height() * 0.46);
  QRadialGradient glow(hub, w * 0.55);
  glow.setColorAt(0, QColor(255, 255, 255, 70));
  glow.setColorAt(1, QColor(255, 255, 255, 0));
  painter.setPen(Qt::NoPen);
  painter.setBrush(glow);
  painter.drawEllipse(hub, w * 0.55, w * 0.55);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(255, 255, 255, 80), std::max(0.8, w * 0.025)));
  for (double ring : {0.22, 0.36, 0.5}) painter.drawEllipse(hub, w * ring, w * ring);
  painter.setClipping(false);

  // The K, in heavy strokes.
  const double stroke = w * 0.15;
  QPen pen(Paper, stroke, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
  painter.setPen(pen);
  const double top = box.top() + box.height() * 0.22;
  const double bottom = box.top() + box.height() * 0.7;
  const double stem = box.left() + w * 0.34;
  painter.drawLine(QPointF(stem, top), QPointF(stem, bottom));
  const QPointF joint(stem + stroke * 0.35, (top + bottom) / 2);
  painter.drawLine(joint, QPointF(box.left() + w * 0.72, top));
  painter.drawLine(joint, QPointF(box.left() + w * 0.74, bottom));
  painter.restore();
}

}  // namespace kestrelon::art
