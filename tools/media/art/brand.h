// The look every picture of the program shares: its colours and its emblem (a shield with a
// radar sweep and the K).
#ifndef KESTRELON_TOOLS_MEDIA_ART_BRAND_H
#define KESTRELON_TOOLS_MEDIA_ART_BRAND_H

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRectF>
#include <initializer_list>

namespace kestrelon::art {

inline const QColor Night(14, 22, 33);       // deepest background
inline const QColor Slate(27, 40, 56);       // panels
inline const QColor SlateLight(44, 62, 84);  // raised faces
inline const QColor Edge(78, 104, 132);      // frame lines
inline const QColor Signal(10, 203, 51);     // the meter green, the brand colour
inline const QColor SignalDark(6, 120, 34);
inline const QColor Mint(120, 240, 150);
inline const QColor Amber(255, 184, 28);
inline const QColor Alarm(229, 57, 53);
inline const QColor Paper(240, 246, 250);
inline const QColor MaskKey(255, 0, 255);  // the masks' transparent colour

// A heraldic shield filling `box`: flat top with rounded corners, sides curving into a point.
QPainterPath ShieldPath(const QRectF& box);

// The shield's green face with its light edge (at least `thinnest` pixels wide); `lighter` is
// how much lighter its top-left corner is, in percent. Returns the shield's outline.
QPainterPath PaintShieldFace(QPainter& painter, const QRectF& box, int lighter, double thinnest);

// The emblem: shield, radar rings and sweep, and a bold K.
void PaintEmblem(QPainter& painter, const QRectF& box);

// The closed outline through the corners, in order.
inline QPainterPath ClosedPath(std::initializer_list<QPointF> corners) {
  QPainterPath path;
  bool first = true;
  for (const QPointF& corner : corners) {
    if (first)
      path.moveTo(corner);
    else
      path.lineTo(corner);
    first = false;
  }
  path.closeSubpath();
  return path;
}

// A new painter with antialiasing on.
void Smooth(QPainter& painter);

// A two-colour shade from `first` at `from` to `last` at `to`.
QLinearGradient Shade(const QPointF& from, const QPointF& to, const QColor& first,
                      const QColor& last);

// A shade from `light` at the height `top` down to `dark` at `bottom`.
QLinearGradient Vertical(double top, double bottom, const QColor& light, const QColor& dark);

// A two-colour shade from `first` at `centre` out to `last` at `radius`.
QRadialGradient RadialShade(const QPointF& centre, double radius, const QColor& first,
                            const QColor& last);

// A disc of light: `colour` at `centre`, fading out to nothing at `radius`.
void PaintGlow(QPainter& p, const QPointF& centre, double radius, const QColor& colour);

// A line with round ends and round corners.
QPen Outline(const QColor& color, double width = 2.0);

// The panels' body shade, from Slate at `top` down to Night at `bottom`.
QLinearGradient SlateToNight(double top, double bottom);

// A picture of width x height pixels filled with `fill`.
QImage Canvas(int width, int height, const QColor& fill);

// The pictures' one typeface at a pixel size, with a weight and extra letter spacing.
QFont Font(int pixelSize, int weight = QFont::Normal, double spacing = 0);

void Text(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
          const QColor& color, int flags = Qt::AlignCenter);

// A rounded box with a one-pixel edge.
void Box(QPainter& p, const QRectF& box, const QColor& fill, const QColor& edge, double radius = 5);

// A rounded button face shading from `light` at the top to `dark`, with a highlight line.
void Button(QPainter& p, const QRectF& box, const QColor& light, const QColor& dark);

// The windows' green button face, alone on a transparent picture of `size`.
QImage GreenButton(QSize size);

}  // namespace kestrelon::art

#endif
