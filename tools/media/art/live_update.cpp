/*
 * Paints the live-update window's banner, download and globe pictures and the connect button's
 * face. Each image takes its size from the matching update_layout rectangle, while the shapes
 * inside use fixed coordinates. The functions share nothing and may be called in any order.
 */
#include "live_update.h"

#include <QLinearGradient>
#include <cmath>

#include "brand.h"
#include "config/live_update/frm_update_layout.h"

namespace kestrelon::art {

namespace layout = kestrelon::live_update::update_layout;

QImage UpdateBanner() {
  const QRect box = layout::Banner;
  QImage image = Canvas(box.width(), box.height(), Qt::white);
  QPainter p(&image);
  Smooth(p);
  p.fillRect(image.rect(), Vertical(0, box.height(), QColor(226, 246, 232), Qt::white));
  // Radar rings spreading from the emblem.
  const QPointF hub(30, 32);
  // Rings of radius 34, 54, 74 and 94 get alpha 120 minus the radius, 86 down to 26, so they fade
  // outward.
  for (int ring = 34; ring <= 94; ring += 20) {
    p.setPen(QPen(QColor(10, 203, 51, 120 - ring), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(hub, ring, ring);
  }
  PaintEmblem(p, QRectF(8, 6, 44, 52));
  p.setPen(Qt::NoPen);
  // The bottom rule's gradient spans the full width and fades to nearly transparent at the right
  // end.
  QLinearGradient rule(0, 0, box.width(), 0);
  rule.setColorAt(0, SignalDark);
  rule.setColorAt(0.5, Signal);
  rule.setColorAt(1, QColor(10, 203, 51, 40));
  p.setBrush(rule);
  p.drawRect(QRectF(0, box.height() - 3, box.width(), 3));
  return image;
}

QImage UpdateDownload() {
  const QRect box = layout::DownloadPicture;
  QImage image = Canvas(box.width(), box.height(), Qt::transparent);
  QPainter p(&image);
  Smooth(p);
  // A tray with an arrow coming down into it.
  QPainterPath tray =
      ClosedPath({{4, 30}, {14, 30}, {18, 36}, {30, 36}, {34, 30}, {44, 30}, {44, 44}, {4, 44}});
  p.setPen(Outline(Slate, 1.5));
  p.setBrush(Vertical(30, 44, SlateLight.lighter(150), SlateLight));
  p.drawPath(tray);
  QPainterPath arrow =
      ClosedPath({{19, 3}, {29, 3}, {29, 17}, {37, 17}, {24, 31}, {11, 17}, {19, 17}});
  p.setPen(Outline(SignalDark.darker(140), 1.2));
  p.setBrush(Vertical(3, 31, Mint, SignalDark));
  p.drawPath(arrow);
  return image;
}

QImage UpdateGlobe() {
  const QRect box = layout::Globe;
  QImage image = Canvas(box.width(), box.height(), Qt::transparent);
  QPainter p(&image);
  Smooth(p);
  // The globe, radius 21 around (24, 24), covers pixels 3 to 45 on each axis.
  const QPointF centre(24, 24);
  const double radius = 21;
  p.setPen(QPen(QColor(12, 50, 110), 1.5));
  p.setBrush(RadialShade(centre - QPointF(7, 7), radius * 1.6, QColor(120, 200, 255),
                         QColor(20, 80, 170)));
  p.drawEllipse(centre, radius, radius);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, 150), 1));
  for (double width : {radius * 0.45, radius * 0.85}) p.drawEllipse(centre, width, radius);
  p.drawLine(centre - QPointF(0, radius), centre + QPointF(0, radius));
  for (double y : {-0.5, 0.0, 0.5}) {
    const double half = radius * std::sqrt(1 - y * y);
    p.drawLine(centre + QPointF(-half, y * radius), centre + QPointF(half, y * radius));
  }
  // The link to the server: a green arc with a spark at its end.
  p.setPen(QPen(Signal, 3, Qt::SolidLine, Qt::RoundCap));
  // The arc has radius 22, just outside the globe, and runs from 30 to 140 degrees; its start
  // point, 24 + 22·cos 30° by 24 − 22·sin 30°, is about (43, 13), where the spark is drawn.
  p.drawArc(QRectF(2, 2, 44, 44), 30 * 16, 110 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(Mint);
  p.drawEllipse(QPointF(43, 13), 3.5, 3.5);
  return image;
}

QImage UpdateButton() { return GreenButton(layout::ConnectButton.size()); }

}  // namespace kestrelon::art
