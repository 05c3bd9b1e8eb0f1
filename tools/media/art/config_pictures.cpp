/*
 * Paints the configuration panel's pictures: the whole panel background, the 14 x 14 check images
 * of the file-type tree, the homepage and forum pictures and the about banner. Each public
 * function builds its own image and painter and returns the finished image, so the calls are
 * independent and share only the Card colour and the brand helpers. The panel background takes
 * every position from the panel_cfg_layout constants, so its boxes, rules and buttons follow that
 * layout.
 */
#include "config_pictures.h"

#include <QPainterPath>

#include "brand.h"
#include "config/panel_cfg_layout.h"
#include "platform/kestrelon_version.h"

namespace kestrelon::art {

namespace layout = kestrelon::config::panel_cfg_layout;

namespace {

// The light card the pages lie on; their option boxes are white on it.
const QColor Card(232, 239, 245);

// Draws a shaded globe with one meridian ellipse, the equator and two latitude lines. Each
// latitude chord's half-length is radius times sqrt(1 - y^2), so its ends touch the outline: for
// radius 24 and y = ±0.5 that is about 20.8 pixels either side, 12 pixels above or below the
// centre.
void Globe(QPainter& p, const QPointF& centre, double radius) {
  p.setPen(QPen(QColor(10, 50, 110), 1.5));
  p.setBrush(RadialShade(centre - QPointF(radius * 0.3, radius * 0.3), radius * 1.3,
                         QColor(110, 180, 255), QColor(20, 80, 170)));
  p.drawEllipse(centre, radius, radius);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, 140), 1.2));
  p.drawEllipse(centre, radius * 0.45, radius);
  p.drawLine(centre - QPointF(radius, 0), centre + QPointF(radius, 0));
  for (double y : {-0.5, 0.5}) {
    const double half = radius * std::sqrt(1 - y * y);
    p.drawLine(centre + QPointF(-half, y * radius), centre + QPointF(half, y * radius));
  }
}

// The tail triangle starts 1 pixel above the box's bottom so the two overlap, and united() turns
// them into one outline with no seam where the tail meets the balloon.
void Balloon(QPainter& p, const QRectF& box, const QColor& fill, bool tailLeft) {
  QPainterPath balloon;
  balloon.addRoundedRect(box, 8, 8);
  const double x = tailLeft ? box.left() + 12 : box.right() - 12;
  QPainterPath tail = ClosedPath({{x - 5, box.bottom() - 1},
                                  {x + (tailLeft ? -6 : 6), box.bottom() + 9},
                                  {x + 6, box.bottom() - 1}});
  p.setPen(QPen(fill.darker(160), 1.2));
  p.setBrush(fill);
  p.drawPath(balloon.united(tail));
  p.setPen(QPen(QColor(255, 255, 255, 200), 2, Qt::SolidLine, Qt::RoundCap));
  for (int line = 0; line < 2; ++line) {
    // The lines sit at 38% and 66% of the height, the second 12 pixels shorter; for a 26-pixel box
    // they fall about 9.9 and 17.2 pixels below the top.
    const double y = box.top() + box.height() * (0.38 + line * 0.28);
    p.drawLine(QPointF(box.left() + 9, y), QPointF(box.right() - 9 - line * 12, y));
  }
}

}  // namespace

QImage ConfigPanelPicture() {
  QImage image = Canvas(layout::Width, layout::Height, Night);
  QPainter p(&image);
  Smooth(p);
  p.fillRect(image.rect(), SlateToNight(0, layout::Height));

  // Header band with the emblem and the word mark.
  p.fillRect(layout::Header,
             Vertical(0, layout::Header.height(), SignalDark.lighter(115), SignalDark.darker(150)));
  p.setPen(QPen(Mint, 1));
  // The half-pixel offset puts the 1-pixel line on one pixel row instead of spreading it over two.
  p.drawLine(QPointF(0, layout::Header.bottom() + 0.5),
             QPointF(layout::Width, layout::Header.bottom() + 0.5));
  PaintEmblem(p, layout::Emblem);
  Text(p, layout::Wordmark, "KESTRELON", Font(22, QFont::Bold, 1.5), Paper,
       Qt::AlignLeft | Qt::AlignVCenter);
  Text(p, layout::Tagline, "ANTIVIRUS  CONFIGURATION", Font(10, QFont::DemiBold, 1.6), Mint,
       Qt::AlignLeft | Qt::AlignVCenter);

  // The left column's four boxes, each with a green rule under its heading.
  for (int box = 0; box < 4; ++box) {
    const QRect place = layout::ColumnBox(box);
    Box(p, place, QColor(255, 255, 255, 14), Edge);
    p.setPen(QPen(QColor(10, 203, 51, 150), 1));
    const double rule = place.top() + layout::BoxHeadingHeight - 2.5;
    p.drawLine(QPointF(place.left() + 6, rule), QPointF(place.right() - 6, rule));
  }

  // The title line and the page card.
  p.setPen(QPen(QColor(10, 203, 51, 150), 1));
  p.drawLine(QPointF(layout::Title.left(), layout::Title.bottom() + 0.5),
             QPointF(layout::Title.right(), layout::Title.bottom() + 0.5));
  // The card is grown 2 pixels on each side so its edge frames the page area rather than lying on
  // it.
  Box(p, QRectF(layout::Page).adjusted(-2, -2, 2, 2), Card, Edge, 6);

  Button(p, layout::DefaultButton, SlateLight.lighter(140), SlateLight);
  Button(p, layout::CancelButton, QColor(214, 80, 70), QColor(130, 26, 26));
  Button(p, layout::SaveButton, Signal.lighter(120), SignalDark);
  Text(p, layout::VersionNote, QString("Version ") + ProgramVersionText, Font(10),
       QColor(120, 140, 160), Qt::AlignLeft | Qt::AlignVCenter);
  return image;
}

// The box is inset by 1.5 so its 1-pixel border falls on whole pixels; None leaves the box empty
// with the Edge pen, Some adds a small translucent green square and All a check mark, both using
// the SignalDark pen.
QImage TreeStateImage(TreeState state) {
  QImage image = Canvas(14, 14, Qt::transparent);
  QPainter p(&image);
  Smooth(p);
  const QRectF box(1.5, 1.5, 11, 11);
  p.setPen(QPen(state == TreeState::None ? Edge : SignalDark, 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(box, 2, 2);
  switch (state) {
    case TreeState::None: break;
    case TreeState::Some:
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(10, 203, 51, 150));
      p.drawRoundedRect(QRectF(4, 4, 6, 6), 1, 1);
      break;
    case TreeState::All:
      p.setPen(Outline(SignalDark, 2));
      p.setBrush(Qt::NoBrush);
      p.drawPolyline(QPolygonF({{3.8, 7.2}, {6, 9.6}, {10.4, 4.2}}));
      break;
  }
  return image;
}

QImage WebPageImage(WebPicture which) {
  QImage image = Canvas(64, 56, Qt::transparent);
  QPainter p(&image);
  Smooth(p);
  // Any value other than Homepage draws the forum picture. The globe spans 4 to 52 and the emblem,
  // drawn after it, covers its lower right.
  if (which == WebPicture::Homepage) {
    Globe(p, QPointF(28, 28), 24);
    PaintEmblem(p, QRectF(38, 26, 22, 27));
  } else {
    Balloon(p, QRectF(2, 4, 42, 26), QColor(30, 110, 210), true);
    // Drawn later, the second balloon lies over the first, and its tail points the other way.
    Balloon(p, QRectF(20, 22, 42, 24), Signal.darker(115), false);
  }
  return image;
}

QImage AboutPicture() {
  QImage image = Canvas(273, 72, Qt::transparent);
  QPainter p(&image);
  Smooth(p);
  p.setPen(QPen(Signal, 1.5));
  p.setBrush(SlateToNight(0, image.height()));
  // The border is inset by 1 so the 1.5-pixel pen stays inside the 273 x 72 image.
  p.drawRoundedRect(QRectF(image.rect()).adjusted(1, 1, -1, -1), 8, 8);
  PaintEmblem(p, QRectF(12, 9, 46, 54));
  Text(p, QRectF(68, 12, 200, 30), "KESTRELON", Font(26, QFont::Bold, 1.5), Paper,
       Qt::AlignLeft | Qt::AlignVCenter);
  Text(p, QRectF(69, 42, 200, 16), "A N T I V I R U S", Font(11, QFont::DemiBold, 1.4), Signal,
       Qt::AlignLeft | Qt::AlignVCenter);
  return image;
}

}  // namespace kestrelon::art
