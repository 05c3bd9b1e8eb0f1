#include "brand.h"

#include <QLinearGradient>
#include <QRadialGradient>

namespace kestrelon::art {

void Smooth(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

QLinearGradient SlateToNight(double top, double bottom) {
  QLinearGradient shade(0, top, 0, bottom);
  shade.setColorAt(0, Slate);
  shade.setColorAt(1, Night);
  return shade;
}

QImage Canvas(int width, int height, const QColor& fill) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(fill);
  return image;
}

QFont Font(int pixelSize, int weight, double spacing) {
  QFont font("DejaVu Sans");
  font.setPixelSize(pixelSize);
  font.setWeight(static_cast<QFont::Weight>(weight));
  if (spacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

void Text(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
          const QColor& color, int flags) {
  p.setFont(font);
  p.setPen(color);
  p.drawText(box, flags, text);
}

void Box(QPainter& p, const QRectF& box, const QColor& fill, const QColor& edge, double radius) {
  p.setPen(QPen(edge, 1));
  p.setBrush(fill);
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void Button(QPainter& p, const QRectF& box, const QColor& light, const QColor& dark) {
  QLinearGradient face(box.topLeft(), box.bottomLeft());
  face.setColorAt(0, light);
  face.setColorAt(1, dark);
  p.setPen(QPen(dark.darker(160), 1));
  p.setBrush(face);
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  p.setPen(QPen(QColor(255, 255, 255, 90), 1));
  p.drawLine(box.topLeft() + QPointF(7, 1.5), box.topRight() + QPointF(-7, 1.5));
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

QPainterPath PaintShieldFace(QPainter& painter, const QRectF& box, int lighter, double thinnest) {
  QPainterPath shield = ShieldPath(box);
  QLinearGradient face(box.topLeft(), box.bottomRight());
  face.setColorAt(0, Signal.lighter(lighter));
  face.setColorAt(1, SignalDark);
  painter.setPen(QPen(Paper, std::max(thinnest, box.width() * 0.05)));
  painter.setBrush(face);
  painter.drawPath(shield);
  return shield;
}

void PaintEmblem(QPainter& painter, const QRectF& box) {
  painter.save();
  Smooth(painter);
  const double w = box.width();
  const QPainterPath shield = PaintShieldFace(painter, box, 125, 1.0);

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
