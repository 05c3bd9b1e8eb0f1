/*
 * Qt drawing helpers that give the pictures one look: gradients, pens, fonts and canvases in the
 * palette from brand.h, rounded boxes and buttons, and the shield emblem. Shade is the base that
 * Vertical, SlateToNight, Button and PaintShieldFace build their fills on, and ShieldPath gives
 * the outline for PaintShieldFace and so for PaintEmblem. The painting helpers set the painter's
 * pen and brush and leave them set, except PaintEmblem, which saves and restores the painter's
 * whole state.
 */
#include "brand.h"

#include <QLinearGradient>
#include <QRadialGradient>

namespace kestrelon::art {

void Smooth(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

QLinearGradient Shade(const QPointF& from, const QPointF& to, const QColor& first,
                      const QColor& last) {
  QLinearGradient shade(from, to);
  shade.setColorAt(0, first);
  shade.setColorAt(1, last);
  return shade;
}

QLinearGradient Vertical(double top, double bottom, const QColor& light, const QColor& dark) {
  return Shade(QPointF(0, top), QPointF(0, bottom), light, dark);
}

QRadialGradient RadialShade(const QPointF& centre, double radius, const QColor& first,
                            const QColor& last) {
  QRadialGradient shade(centre, radius);
  shade.setColorAt(0, first);
  shade.setColorAt(1, last);
  return shade;
}

void PaintGlow(QPainter& p, const QPointF& centre, double radius, const QColor& colour) {
  QColor faded = colour;
  faded.setAlpha(0);
  // With no pen the disc has no outline, so nothing marks where the fade ends.
  p.setPen(Qt::NoPen);
  p.setBrush(RadialShade(centre, radius, colour, faded));
  p.drawEllipse(centre, radius, radius);
}

QPen Outline(const QColor& color, double width) {
  return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QLinearGradient SlateToNight(double top, double bottom) {
  return Vertical(top, bottom, Slate, Night);
}

QImage Canvas(int width, int height, const QColor& fill) {
  // Premultiplied ARGB keeps an alpha channel, so a Qt::transparent fill leaves the corners clear,
  // as GreenButton needs.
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
  // Insetting by half a pixel puts the one-pixel edge on pixel centres inside the box, so the edge
  // is sharp and not cut off at the picture's border.
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void Button(QPainter& p, const QRectF& box, const QColor& light, const QColor& dark) {
  p.setPen(QPen(dark.darker(160), 1));
  p.setBrush(Shade(box.topLeft(), box.bottomLeft(), light, dark));
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  // A faint white highlight sits 1.5 pixels below the top and is inset 7 pixels at each end, which
  // keeps it clear of the 6-pixel corners.
  p.setPen(QPen(QColor(255, 255, 255, 90), 1));
  p.drawLine(box.topLeft() + QPointF(7, 1.5), box.topRight() + QPointF(-7, 1.5));
}

QImage GreenButton(QSize size) {
  QImage image = Canvas(size.width(), size.height(), Qt::transparent);
  QPainter p(&image);
  Smooth(p);
  Button(p, QRectF(image.rect()), Signal.lighter(120), SignalDark);
  return image;
}

QPainterPath ShieldPath(const QRectF& box) {
  const double w = box.width();
  const double h = box.height();
  // The corner radius is 12% of the width: in a 100 by 120 box the corners are 12 pixels, the
  // sides run straight down to 50.4, and two curves meet in the point at the bottom centre.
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
  // The edge is 5% of the width unless that is thinner than `thinnest`; a shield 59 pixels wide
  // gets an edge of 2.95.
  painter.setPen(QPen(Paper, std::max(thinnest, box.width() * 0.05)));
  painter.setBrush(Shade(box.topLeft(), box.bottomRight(), Signal.lighter(lighter), SignalDark));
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
  // The hub sits at 46% of the height. The glow and the three rings, at 22%, 36% and 50% of the
  // width, are clipped to the shield's face, and clipping is turned off before the K.
  const QPointF hub(box.center().x(), box.top() + box.height() * 0.46);
  PaintGlow(painter, hub, w * 0.55, QColor(255, 255, 255, 70));
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(255, 255, 255, 80), std::max(0.8, w * 0.025)));
  for (double ring : {0.22, 0.36, 0.5}) painter.drawEllipse(hub, w * ring, w * ring);
  painter.setClipping(false);

  // The K, in heavy strokes.
  const double stroke = w * 0.15;
  // Square caps and mitre joins give the letter blunt ends and sharp corners, unlike the round
  // Outline pen.
  QPen pen(Paper, stroke, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
  painter.setPen(pen);
  const double top = box.top() + box.height() * 0.22;
  const double bottom = box.top() + box.height() * 0.7;
  const double stem = box.left() + w * 0.34;
  painter.drawLine(QPointF(stem, top), QPointF(stem, bottom));
  // The joint is 0.35 of a stroke right of the stem's centre line, still within its width, so the
  // arms' square ends are hidden inside the stem.
  const QPointF joint(stem + stroke * 0.35, (top + bottom) / 2);
  painter.drawLine(joint, QPointF(box.left() + w * 0.72, top));
  painter.drawLine(joint, QPointF(box.left() + w * 0.74, bottom));
  painter.restore();
}

}  // namespace kestrelon::art
