/*
 * Paints the assistant bubble's pictures from the rectangles and points in config::bubble_layout.
 * These are the bubble with its tail, pod, pod buttons and figure; a mask of the same shapes; two
 * separate pictures of the assistant; and the bubble's button. BubblePicture and BubbleMask both
 * draw BubbleOutline and PodOutline, so the mask follows the painted shapes. PaintAssistant draws
 * the figure on PaintShieldFace's shield in one of two moods, saving and restoring the painter
 * around its changes.
 */
#include "bubble.h"

#include <QPainterPath>

#include "brand.h"
#include "config/bubble_layout.h"

namespace kestrelon::art {

namespace layout = kestrelon::config::bubble_layout;

namespace {

// The bubble and its tail as one outline.
QPainterPath BubbleOutline() {
  QPainterPath body;
  body.addRoundedRect(QRectF(layout::Body), layout::BodyRadius, layout::BodyRadius);
  QPainterPath tail;
  // The tail leaves the body 6 pixels above TailStart, curves out to TailTip and back to 6 pixels
  // above TailEnd; uniting it with the body gives one outline with no seam.
  tail.moveTo(QPointF(layout::TailStart) + QPointF(0, -6));
  tail.quadTo(QPointF(layout::TailStart) + QPointF(30, 14), QPointF(layout::TailTip));
  tail.quadTo(QPointF(layout::TailEnd) + QPointF(18, 10),
              QPointF(layout::TailEnd) + QPointF(0, -6));
  tail.closeSubpath();
  return body.united(tail);
}

QPainterPath PodOutline() {
  QPainterPath pod;
  const QRectF box = layout::Pod;
  pod.addRoundedRect(box, box.width() / 2, box.width() / 2);
  return pod;
}

enum class Mood { Calm, Staring };

// The assistant: a shield with a face, in the emblem's colours.
void PaintAssistant(QPainter& p, const QRectF& box, Mood mood) {
  p.save();
  Smooth(p);
  const double w = box.width();
  const double h = box.height();
  const QPainterPath shield = PaintShieldFace(p, box, 130, 1.5);

  // A sheen across the upper half.
  p.setClipPath(shield);
  p.setPen(Qt::NoPen);
  // The white sheen fades from alpha 90 near the upper left to nothing at 0.7 of the width, and
  // the shield's clip path trims the filled rectangle.
  p.setBrush(RadialShade(QPointF(box.left() + w * 0.3, box.top() + h * 0.15), w * 0.7,
                         QColor(255, 255, 255, 90), QColor(255, 255, 255, 0)));
  p.drawRect(box);
  p.setClipping(false);

  const bool staring = mood == Mood::Staring;
  // Staring eyes are larger and set higher: for a figure 59 pixels wide their radius is 8.85,
  // against 7.08 when calm.
  const double eyeRadius = w * (staring ? 0.15 : 0.12);
  const double eyeY = box.top() + h * (staring ? 0.34 : 0.36);
  // Calm eyes look up and to the left, towards the bubble; staring ones straight ahead.
  const QPointF look =
      staring ? QPointF(0, eyeRadius * 0.1) : QPointF(-eyeRadius * 0.35, -eyeRadius * 0.3);
  for (double x : {0.33, 0.67}) {
    const QPointF centre(box.left() + w * x, eyeY);
    p.setPen(QPen(Night, std::max(1.0, w * 0.025)));
    p.setBrush(Qt::white);
    // Staring eyes are 15% taller than wide. The pupil, half the eye's radius, is moved by `look`,
    // and a small white glint sits up and to its left.
    p.drawEllipse(centre, eyeRadius, eyeRadius * (staring ? 1.15 : 1.0));
    p.setPen(Qt::NoPen);
    p.setBrush(Night);
    p.drawEllipse(centre + look, eyeRadius * 0.5, eyeRadius * 0.5);
    p.setBrush(Qt::white);
    p.drawEllipse(centre + look + QPointF(-eyeRadius * 0.18, -eyeRadius * 0.2), eyeRadius * 0.16,
                  eyeRadius * 0.16);
    if (staring) {
      // Raised brows.
      p.setPen(QPen(Night, w * 0.035, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      // Qt arc angles are in sixteenths of a degree, counted anticlockwise from three o'clock, so
      // the brow runs from 30° to 150° across the top of a box above the eye.
      p.drawArc(
          QRectF(centre.x() - eyeRadius, eyeY - eyeRadius * 2.3, eyeRadius * 2, eyeRadius * 1.4),
          30 * 16, 120 * 16);
    }
  }

  const QPointF mouth(box.center().x(), box.top() + h * 0.6);
  if (staring) {
    // A wide open grin.
    QPainterPath grin;
    // The grin's top edge is straight and its lower edge bulges down to 20% of the height; it is
    // filled dark red, with a white band of teeth just below the top.
    grin.moveTo(mouth + QPointF(-w * 0.2, -h * 0.02));
    grin.quadTo(mouth + QPointF(0, h * 0.2), mouth + QPointF(w * 0.2, -h * 0.02));
    grin.closeSubpath();
    p.setPen(QPen(Night, w * 0.025));
    p.setBrush(QColor(120, 20, 30));
    p.drawPath(grin);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(mouth.x() - w * 0.15, mouth.y() - h * 0.015, w * 0.3, h * 0.035));
  } else {
    p.setPen(QPen(Night, std::max(1.2, w * 0.04), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The calm smile runs from 200° round to 340°, the lower part of its box.
    p.drawArc(QRectF(mouth.x() - w * 0.14, mouth.y() - h * 0.1, w * 0.28, h * 0.14), 200 * 16,
              140 * 16);
  }
  p.restore();
}

// A round spot on the pod with its glyph.
void PodButton(QPainter& p, const QRect& spot, bool close) {
  const QRectF face = QRectF(spot).adjusted(2.5, 2.5, -2.5, -2.5);
  p.setPen(QPen(close ? QColor(240, 140, 130) : Edge.lighter(130), 1));
  p.setBrush(Shade(face.topLeft(), face.bottomLeft(),
                   close ? QColor(214, 80, 70) : SlateLight.lighter(130),
                   close ? QColor(130, 26, 26) : SlateLight));
  p.drawEllipse(face);
  const QPointF c = face.center();
  p.setPen(QPen(Paper, 2.2, Qt::SolidLine, Qt::RoundCap));
  // The close spot is red with an X and returns early; the other spot gets a pin.
  if (close) {
    p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
    p.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
    return;
  }
  // A pin: the bubble keeps its place.
  p.setBrush(Paper);
  p.drawEllipse(c + QPointF(0, -3.5), 3.6, 3.6);
  p.drawLine(c + QPointF(0, -1), c + QPointF(0, 7));
  p.drawLine(c + QPointF(-5, 1.5), c + QPointF(5, 1.5));
}

}  // namespace

QImage BubblePicture() {
  QImage image = Canvas(layout::Width, layout::Height, Slate);
  QPainter p(&image);
  Smooth(p);
  const QPainterPath outline = BubbleOutline();
  // The outline's pen is the background colour and 2 pixels wide, as in the mask, so the bubble's
  // edge blends into the Slate around it.
  p.setPen(QPen(Slate, 2));
  p.setBrush(Vertical(layout::Body.top(), layout::Body.bottom(), QColor(252, 253, 255),
                      QColor(222, 232, 242)));
  p.drawPath(outline);
  // The brand's green along the inside of the frame.
  p.setPen(QPen(QColor(10, 203, 51, 150), 1.2));
  p.setBrush(Qt::NoBrush);
  // The inner frame is inset 3.5 pixels and its radius shrunk by 3, so it follows the outer curve.
  p.drawRoundedRect(QRectF(layout::Body).adjusted(3.5, 3.5, -3.5, -3.5), layout::BodyRadius - 3,
                    layout::BodyRadius - 3);
  // Line1 under the title.
  p.setPen(QPen(Edge, 1, Qt::DotLine));
  // The half-pixel offset puts the dotted line on the centre of a pixel row, so it stays one pixel
  // thick.
  p.drawLine(QPointF(layout::Body.left() + 6, layout::TitleLineY + 0.5),
             QPointF(layout::TitleLineRight, layout::TitleLineY + 0.5));

  p.setPen(QPen(Edge, 1.5));
  p.setBrush(SlateToNight(layout::Pod.top(), layout::Pod.bottom()));
  p.drawPath(PodOutline());
  PodButton(p, layout::KeepSpot, false);
  PodButton(p, layout::CloseSpot, true);
  PaintAssistant(p, layout::Figure, Mood::Calm);
  return image;
}

QImage BubbleMask() {
  QImage image = Canvas(layout::Width, layout::Height, MaskKey);
  QPainter p(&image);  // no antialiasing: a mask pixel is in or out
  p.setPen(QPen(Qt::black, 2));
  p.setBrush(Qt::black);
  p.drawPath(BubbleOutline());
  p.drawPath(PodOutline());
  // The figure's shield is grown by 2 pixels on each side, so the mask reaches past the outline,
  // where the shield's edge pen straddles it.
  p.drawPath(ShieldPath(QRectF(layout::Figure).adjusted(-2, -2, 2, 2)));
  return image;
}

QImage AssistantCloseUp() {
  QImage image = Canvas(layout::Picture.width(), layout::Picture.height(), Qt::transparent);
  QPainter p(&image);
  Smooth(p);
  // Rays of surprise behind the assistant.
  const QPointF centre(image.width() / 2.0, image.height() / 2.0);
  p.setPen(QPen(QColor(255, 184, 28, 200), 2.5, Qt::SolidLine, Qt::RoundCap));
  // Twelve rays, one every 30°, are turned by 15° so that none lies along an axis. Each runs from
  // 37 to 44 pixels out, because setAngle keeps a line's length and only turns it.
  for (int degrees = 0; degrees < 360; degrees += 30) {
    QLineF ray(centre, centre + QPointF(44, 0));
    ray.setAngle(degrees + 15);
    QLineF inner(centre, centre + QPointF(37, 0));
    inner.setAngle(degrees + 15);
    p.drawLine(inner.p2(), ray.p2());
  }
  PaintAssistant(p, QRectF(19, 6, 59, 78), Mood::Staring);
  return image;
}

QImage AssistantPortrait() {
  QImage image = Canvas(layout::Picture.width(), layout::Picture.height(), Qt::transparent);
  QPainter p(&image);
  Smooth(p);
  // A faint green glow of radius 44, centred on the picture, lies behind the calm figure.
  PaintGlow(p, QPointF(image.width() / 2.0, image.height() / 2.0), 44, QColor(10, 203, 51, 80));
  PaintAssistant(p, QRectF(19, 6, 59, 78), Mood::Calm);
  return image;
}

QImage BubbleButton() { return GreenButton(layout::YesButton.size()); }

}  // namespace kestrelon::art
