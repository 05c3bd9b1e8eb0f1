/*
 * Paints the tray menu's icons and the program icon. Every painter draws on a 32 x 32 grid and
 * Render scales that grid to the requested size, so one drawing serves every pixel size. MenuIcon
 * looks a painter up by its 1-based number in a fixed table, and the small helpers (magnifier,
 * drive, speaker, cross, disc) are shared among the painters. Within a painter, shapes drawn later
 * cover earlier ones, so the order of calls decides what lies on top.
 */
#include "icons.h"

#include <QPainterPath>
#include <cmath>
#include <functional>

#include "brand.h"

namespace kestrelon::art {

namespace {

// Every icon is drawn on a 32 x 32 grid and scaled to its size.
using IconPainter = std::function<void(QPainter&)>;

// A newly constructed QImage holds uninitialised data, hence the transparent fill before painting.
// The scale maps grid units to pixels: for size 16 it is 0.5, so the grid centre (16, 16) lands on
// pixel (8, 8).
QImage Render(int size, const IconPainter& paint) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  Smooth(painter);
  painter.scale(size / 32.0, size / 32.0);
  paint(painter);
  return image;
}

// The handle is drawn first so the lens covers its inner end; it starts 0.72 radius along each
// axis, about 1.02 radius from the centre, just outside the rim: for radius 7 the offset is (5.04,
// 5.04). The highlight arc runs from 100 to 170 degrees, Qt taking arc angles in sixteenths of a
// degree.
void Magnifier(QPainter& p, QPointF centre, double radius) {
  p.setPen(QPen(QColor(60, 44, 30), 4.5, Qt::SolidLine, Qt::RoundCap));
  const QPointF handle = centre + QPointF(radius * 0.72, radius * 0.72);
  p.drawLine(handle, handle + QPointF(radius * 0.8, radius * 0.8));
  p.setPen(Outline(QColor(30, 40, 52), 2.4));
  p.setBrush(QColor(200, 235, 255, 200));
  p.drawEllipse(centre, radius, radius);
  p.setPen(Outline(QColor(255, 255, 255, 220), 1.4));
  p.drawArc(
      QRectF(centre.x() - radius * 0.6, centre.y() - radius * 0.6, radius * 1.2, radius * 1.2),
      100 * 16, 70 * 16);
}

// The slot line stops 9 pixels short of the right edge, leaving room for the green light centred 4
// pixels in from that edge.
void Drive(QPainter& p, const QRectF& box) {
  p.setPen(Outline(QColor(40, 48, 58), 1.6));
  p.setBrush(Vertical(box.top(), box.bottom(), QColor(214, 222, 230), QColor(138, 150, 164)));
  p.drawRoundedRect(box, 2.5, 2.5);
  p.setPen(Qt::NoPen);
  p.setBrush(Signal);
  p.drawEllipse(QPointF(box.right() - 4, box.center().y()), 1.8, 1.8);
  p.setPen(Outline(QColor(90, 100, 112), 1.2));
  p.drawLine(QPointF(box.left() + 3, box.center().y()), QPointF(box.right() - 9, box.center().y()));
}

void Speaker(QPainter& p) {
  QPainterPath cone = ClosedPath({{3, 12}, {9, 12}, {17, 5}, {17, 27}, {9, 20}, {3, 20}});
  p.setPen(Outline(QColor(30, 40, 52), 1.8));
  p.setBrush(Vertical(5, 27, QColor(120, 140, 160), QColor(44, 58, 76)));
  p.drawPath(cone);
}

void Cross(QPainter& p, QPointF centre, double half, const QColor& color, double width) {
  p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(centre + QPointF(-half, -half), centre + QPointF(half, half));
  p.drawLine(centre + QPointF(-half, half), centre + QPointF(half, -half));
}

void Disc(QPainter& p, const QColor& light, const QColor& dark) {
  p.setPen(Outline(dark.darker(140), 1.6));
  p.setBrush(Vertical(2, 30, light, dark));
  p.drawEllipse(QRectF(3, 3, 26, 26));
}

// The arc starts at 120 degrees and sweeps 300, leaving a 60-degree gap centred on the top through
// which the vertical stroke passes.
void PaintExit(QPainter& p) {
  Disc(p, QColor(255, 110, 100), QColor(190, 30, 30));
  p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(9, 9.5, 14, 14), 120 * 16, 300 * 16);
  p.drawLine(QPointF(16, 7.5), QPointF(16, 15.5));
}

// Builds the outline from 16 steps of 22.5 degrees, alternating radius 14 for teeth and 10.5 for
// gaps; lineTo(from) draws the radial flank joining one radius to the next. Step i = 0 spans
// -11.25 to 11.25 degrees at radius 14, so one tooth points right. Subtracting the hole leaves the
// centre transparent rather than painted.
void PaintGear(QPainter& p) {
  QPainterPath gear;
  const QPointF c(16, 16);
  const int teeth = 8;
  for (int i = 0; i < teeth * 2; ++i) {
    const double a0 = (i - 0.5) * M_PI / teeth;
    const double a1 = (i + 0.5) * M_PI / teeth;
    const double r = i % 2 == 0 ? 14 : 10.5;
    QPointF from = c + QPointF(r * std::cos(a0), r * std::sin(a0));
    QPointF to = c + QPointF(r * std::cos(a1), r * std::sin(a1));
    if (i == 0)
      gear.moveTo(from);
    else
      gear.lineTo(from);
    gear.lineTo(to);
  }
  gear.closeSubpath();
  QPainterPath hole;
  hole.addEllipse(c, 4.5, 4.5);
  p.setPen(Outline(QColor(36, 46, 58), 1.6));
  p.setBrush(Vertical(2, 30, QColor(200, 210, 222), QColor(104, 118, 136)));
  p.drawPath(gear.subtracted(hole));
}

void PaintForum(QPainter& p) {
  p.setPen(Outline(QColor(20, 70, 140), 1.6));
  p.setBrush(Vertical(3, 19, QColor(120, 190, 255), QColor(40, 110, 210)));
  QPainterPath back;
  back.addRoundedRect(QRectF(2, 3, 20, 14), 4, 4);
  back.moveTo(6, 16);
  back.lineTo(5, 22);
  back.lineTo(11, 16.5);
  // simplified() merges the tail with the rounded rectangle so the outline has no inner seam; the
  // front balloon, drawn next, overlaps this one.
  p.drawPath(back.simplified());
  p.setPen(Outline(SignalDark.darker(130), 1.6));
  p.setBrush(Vertical(11, 26, Mint, Signal));
  QPainterPath front;
  front.addRoundedRect(QRectF(11, 11, 19, 13), 4, 4);
  front.moveTo(25, 23);
  front.lineTo(27, 29);
  front.lineTo(21, 23.5);
  p.drawPath(front.simplified());
}

void PaintDefaultScan(QPainter& p) {
  Drive(p, QRectF(2, 14, 24, 11));
  Magnifier(p, QPointF(19, 11), 7);
}

void PaintCustomScan(QPainter& p) {
  QPainterPath folder = ClosedPath({{2, 8}, {10, 8}, {13, 11}, {26, 11}, {26, 26}, {2, 26}});
  p.setPen(Outline(QColor(130, 84, 0), 1.6));
  p.setBrush(Vertical(8, 26, QColor(255, 218, 110), QColor(232, 150, 20)));
  p.drawPath(folder);
  Magnifier(p, QPointF(19, 13), 7);
}

void PaintUpdate(QPainter& p) {
  p.setPen(Outline(QColor(16, 70, 130), 1.6));
  p.setBrush(Vertical(3, 29, QColor(110, 190, 255), QColor(20, 100, 200)));
  p.drawEllipse(QRectF(3, 3, 24, 24));
  p.setPen(Outline(QColor(255, 255, 255, 150), 1.2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(9, 3, 12, 24));
  p.drawLine(QPointF(3, 15), QPointF(27, 15));
  // The arrow reaches past the globe to x 31 and y 30 and is drawn after it, so it lies on top.
  QPainterPath arrow =
      ClosedPath({{19, 12}, {26, 12}, {26, 20}, {31, 20}, {22.5, 30}, {14, 20}, {19, 20}});
  p.setPen(Outline(SignalDark.darker(130), 1.4));
  p.setBrush(Vertical(12, 30, Mint, Signal));
  p.drawPath(arrow);
}

void PaintHome(QPainter& p) {
  p.setPen(Outline(QColor(60, 50, 40), 1.6));
  p.setBrush(Vertical(14, 29, QColor(255, 250, 240), QColor(214, 204, 190)));
  p.drawRect(QRectF(7, 14, 18, 15));
  QPainterPath roof = ClosedPath({{2, 16}, {16, 3}, {30, 16}});
  p.setPen(Outline(QColor(120, 20, 20), 1.6));
  p.setBrush(Vertical(3, 16, QColor(250, 100, 90), QColor(180, 30, 30)));
  p.drawPath(roof);
  p.setPen(Outline(QColor(60, 50, 40), 1.2));
  p.setBrush(QColor(40, 110, 210));
  p.drawRect(QRectF(13.5, 19, 5, 10));
}

void PaintInfo(QPainter& p) {
  Disc(p, QColor(120, 190, 255), QColor(20, 100, 200));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(16, 9.5), 2.3, 2.3);
  p.drawRoundedRect(QRectF(14, 13.5, 4, 11), 1.2, 1.2);
}

void PaintSoundSettings(QPainter& p) {
  Speaker(p);
  p.setPen(Outline(QColor(36, 46, 58), 1.8));
  for (int i = 0; i < 3; ++i) p.drawLine(QPointF(21, 9 + i * 7), QPointF(30, 9 + i * 7));
  p.setPen(Qt::NoPen);
  p.setBrush(Signal);
  // The knobs sit at different x positions on the three slider lines at y 9, 16 and 23.
  const double knobs[] = {27, 23, 28};
  for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(knobs[i], 9 + i * 7), 2.2, 2.2);
}

void PaintSoundOn(QPainter& p) {
  Speaker(p);
  p.setBrush(Qt::NoBrush);
  p.setPen(Outline(SignalDark, 2.2));
  // Both waves span -50 to 50 degrees, so they open to the right of the cone.
  p.drawArc(QRectF(14, 10, 10, 12), -50 * 16, 100 * 16);
  p.drawArc(QRectF(12, 5, 18, 22), -50 * 16, 100 * 16);
}

void PaintSoundOff(QPainter& p) {
  Speaker(p);
  Cross(p, QPointF(25, 16), 4.5, Alarm, 3);
}

void PaintFullScan(QPainter& p) {
  // The drives are 9 pixels tall and stacked upward from the bottom, so each upper one is drawn
  // over the shared edge of the one below it.
  Drive(p, QRectF(2, 19, 22, 9));
  Drive(p, QRectF(2, 10, 22, 9));
  Drive(p, QRectF(2, 1, 22, 9));
  Magnifier(p, QPointF(21, 14), 6.5);
}

void PaintCloseMenu(QPainter& p) {
  Disc(p, QColor(214, 222, 230), QColor(120, 132, 146));
  Cross(p, QPointF(16, 16), 5.5, QColor(50, 60, 72), 3.2);
}

void PaintDragScan(QPainter& p) {
  p.setPen(Outline(QColor(20, 80, 36), 1.6));
  p.setBrush(Vertical(14, 30, Mint, Signal));
  QPainterPath tray =
      ClosedPath({{2, 18}, {9, 18}, {11, 22}, {21, 22}, {23, 18}, {30, 18}, {30, 29}, {2, 29}});
  p.drawPath(tray);
  QPainterPath sheet = ClosedPath({{10, 2}, {19, 2}, {23, 6}, {23, 17}, {10, 17}});
  p.setPen(Outline(QColor(60, 70, 84), 1.4));
  p.setBrush(Qt::white);
  p.drawPath(sheet);
  p.setPen(Outline(QColor(20, 100, 200), 2.2));
  p.drawLine(QPointF(16.5, 6), QPointF(16.5, 14));
  p.drawLine(QPointF(13.5, 11), QPointF(16.5, 14));
  p.drawLine(QPointF(19.5, 11), QPointF(16.5, 14));
}

}  // namespace

QImage MenuIcon(int number, int size) {
  // Entry number - 1 paints menu icon number: 1 is the exit icon and 14 the drag-scan icon. The
  // static table is built on the first call only.
  static const IconPainter painters[MenuIconCount] = {
      PaintExit,     PaintGear,     PaintForum,     PaintDefaultScan,   PaintCustomScan,
      PaintUpdate,   PaintHome,     PaintInfo,      PaintSoundSettings, PaintSoundOn,
      PaintSoundOff, PaintFullScan, PaintCloseMenu, PaintDragScan};
  return Render(size, painters[number - 1]);
}

QImage ProgramIcon(int size) {
  // The emblem fills a 26 x 29 box of the grid, leaving 3 pixels at each side and 1.5 at the top
  // and bottom.
  return Render(size, [](QPainter& p) { PaintEmblem(p, QRectF(3, 1.5, 26, 29)); });
}

}  // namespace kestrelon::art
