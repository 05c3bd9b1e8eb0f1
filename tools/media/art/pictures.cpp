/*
 * Paints the splash picture and its mask, the scan panel's background and its mask, the three 40 x
 * 40 status pictures, the drop target and the warning sign. Each picture and its mask are drawn
 * from one shared outline (SplashShield, PanelOutline), so the mask follows the painted shape. The
 * masks are drawn without antialiasing, black inside the shape on a MaskKey background. The panel
 * background takes its positions from gui::panel_layout, and every public function builds and
 * returns its own image.
 */
#include "pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>

#include "app/gui/panel_scan_layout.h"
#include "brand.h"
#include "platform/kestrelon_version.h"

namespace kestrelon::art {

namespace layout = kestrelon::gui::panel_layout;

namespace {

// Leaves 6 pixels at the top and sides and 4 at the bottom: width minus 12 and height minus 10.
QRectF SplashShield() { return QRectF(6, 6, SplashWidth - 12, SplashHeight - 10); }

// The scan panel's outline: rounded at the top, chamfered at the bottom.
QPainterPath PanelOutline() {
  // Traced clockwise from (r, 0): the top corners are quadratic curves of radius 10, and the
  // bottom corners are cut off by 16-pixel diagonals, so the bottom edge runs from x 16 to width
  // minus 16.
  const double w = layout::Width;
  const double h = layout::Height;
  const double r = 10;
  const double cut = 16;
  QPainterPath path;
  path.moveTo(r, 0);
  path.lineTo(w - r, 0);
  path.quadTo(w, 0, w, r);
  path.lineTo(w, h - cut);
  path.lineTo(w - cut, h);
  path.lineTo(cut, h);
  path.lineTo(0, h - cut);
  path.lineTo(0, r);
  path.quadTo(0, 0, r, 0);
  path.closeSubpath();
  return path;
}

// The close button is red with an X, the other slate with a single dash; taking the centre from
// QRectF keeps a half-pixel centre for odd-sized boxes.
void TitleButton(QPainter& p, const QRect& box, bool close) {
  Box(p, box, close ? QColor(170, 40, 40) : SlateLight, close ? QColor(230, 110, 100) : Edge, 3);
  p.setPen(QPen(Paper, 1.6, Qt::SolidLine, Qt::RoundCap));
  const QPointF c = QRectF(box).center();
  if (close) {
    p.drawLine(c + QPointF(-3, -3), c + QPointF(3, 3));
    p.drawLine(c + QPointF(-3, 3), c + QPointF(3, -3));
  } else {
    p.drawLine(c + QPointF(-4, 0), c + QPointF(4, 0));
  }
}

// Grid lines repeat every 12 pixels, starting 10 in from the left and 8 down from the top, clipped
// 2 pixels inside the scope's rounded border.
void Scope(QPainter& p) {
  const QRectF box = layout::ScopeBox;
  p.setPen(QPen(SignalDark, 1));
  p.setBrush(Shade(box.topLeft(), box.bottomLeft(), QColor(4, 30, 14), QColor(2, 16, 8)));
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  p.save();
  p.setClipRect(box.adjusted(2, 2, -2, -2));
  p.setPen(QPen(QColor(10, 203, 51, 34), 1));
  for (double x = box.left() + 10; x < box.right(); x += 12)
    p.drawLine(QPointF(x, box.top()), QPointF(x, box.bottom()));
  for (double y = box.top() + 8; y < box.bottom(); y += 12)
    p.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
  const QPointF hub = layout::SweepCentre;
  PaintGlow(p, hub, layout::SweepRadius + 6.0, QColor(10, 203, 51, 70));
  p.setBrush(Qt::NoBrush);
  // Rings come every 15 pixels up to SweepRadius; when SweepRadius is a multiple of 15, the last
  // ring is the outer edge and is drawn brighter. Adding 0.5 to the radius puts the 1-pixel pen on
  // pixel centres.
  for (int ring = 15; ring <= layout::SweepRadius; ring += 15) {
    p.setPen(QPen(QColor(10, 203, 51, ring == layout::SweepRadius ? 200 : 110), 1));
    p.drawEllipse(hub, ring + 0.5, ring + 0.5);
  }
  p.setPen(QPen(QColor(10, 203, 51, 90), 1));
  p.drawLine(hub + QPointF(-layout::SweepRadius, 0.5), hub + QPointF(layout::SweepRadius, 0.5));
  p.drawLine(hub + QPointF(0.5, -layout::SweepRadius), hub + QPointF(0.5, layout::SweepRadius));
  // Tick marks around the outer ring.
  for (int degrees = 0; degrees < 360; degrees += 30) {
    QLineF tick(hub, hub + QPointF(layout::SweepRadius + 4, 0));
    tick.setAngle(degrees);
    QLineF inner(hub, hub + QPointF(layout::SweepRadius - 3, 0));
    inner.setAngle(degrees);
    p.setPen(QPen(QColor(120, 240, 150, 160), 1));
    p.drawLine(inner.p2(), tick.p2());
  }
  // Restoring drops the clip, so the status-picture frame drawn next is not cut to the scope's
  // inner rectangle.
  p.restore();
  // The place of the status pictures.
  Box(p, QRectF(layout::StatusPicture).adjusted(-4, -4, 4, 4), QColor(0, 0, 0, 90),
      QColor(10, 203, 51, 120), 6);
}

void PlayGlyph(QPainter& p, const QRectF& button) {
  QPainterPath triangle;
  // The triangle's reference point is 22 pixels in from the button's left, the same x as the
  // centre of the stop square (16 + 6), so both glyphs sit at the same spot on their buttons.
  const QPointF c(button.left() + 22, button.center().y());
  triangle.moveTo(c + QPointF(-5, -7));
  triangle.lineTo(c + QPointF(8, 0));
  triangle.lineTo(c + QPointF(-5, 7));
  triangle.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(Paper);
  p.drawPath(triangle);
}

void StopGlyph(QPainter& p, const QRectF& button) {
  p.setPen(Qt::NoPen);
  p.setBrush(Paper);
  p.drawRoundedRect(QRectF(button.left() + 16, button.center().y() - 6, 12, 12), 2, 2);
}

}  // namespace

QImage SplashPicture() {
  QImage image = Canvas(SplashWidth, SplashHeight, Qt::white);
  QPainter p(&image);
  Smooth(p);
  const QRectF shield = SplashShield();
  p.setPen(QPen(Signal, 3));
  p.setBrush(SlateToNight(shield.top(), shield.bottom()));
  p.drawPath(ShieldPath(shield));
  p.setPen(QPen(QColor(255, 255, 255, 40), 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawPath(ShieldPath(shield.adjusted(9, 9, -9, -12)));

  // Radar rings behind the emblem.
  const QPointF hub(SplashWidth / 2.0, 118);
  // Rings of radius 70, 100 and 130 get alpha 150 minus the radius (80, 50 and 20), so they fade
  // outward.
  for (int ring = 70; ring <= 130; ring += 30) {
    p.setPen(QPen(QColor(10, 203, 51, 150 - ring), 1.2));
    p.drawEllipse(hub, ring, ring);
  }
  PaintEmblem(p, QRectF(SplashWidth / 2.0 - 55, 50, 110, 130));

  Text(p, QRectF(0, 196, SplashWidth, 52), "KESTRELON", Font(44, QFont::Bold, 3), Paper);
  Text(p, QRectF(0, 248, SplashWidth, 24), "A N T I V I R U S", Font(17, QFont::DemiBold, 2),
       Signal);
  Text(p, QRectF(0, 282, SplashWidth, 18),
       "Scanner  \u00b7  Unpacker  \u00b7  Archive scan  \u00b7  Live Update", Font(11),
       QColor(170, 190, 210));
  Text(p, QRectF(0, 302, SplashWidth, 16), QString("Version ") + ProgramVersionText, Font(11),
       QColor(120, 140, 160));

  // A loading strip above the two start-up labels.
  const QRectF strip(SplashWidth / 2.0 - 90, 330, 180, 6);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 40));
  p.drawRoundedRect(strip, 3, 3);
  p.setBrush(Shade(strip.topLeft(), strip.topRight(), SignalDark, Mint));
  // The filled part is a fixed 62% of the 180-pixel strip, about 112 pixels.
  p.drawRoundedRect(QRectF(strip.left(), strip.top(), strip.width() * 0.62, strip.height()), 3, 3);
  return image;
}

QImage SplashMask() {
  QImage image = Canvas(SplashWidth, SplashHeight, MaskKey);
  QPainter p(&image);  // no antialiasing: a mask pixel is in or out
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  // The shield is grown by 1.5 pixels, half the 3-pixel border pen used in SplashPicture, so the
  // mask also covers the outer half of that border.
  p.drawPath(ShieldPath(SplashShield().adjusted(-1.5, -1.5, 1.5, 1.5)));
  return image;
}

QImage PanelPicture() {
  QImage image = Canvas(layout::Width, layout::Height, Night);
  QPainter p(&image);
  Smooth(p);
  p.setPen(Qt::NoPen);
  p.setBrush(SlateToNight(0, layout::Height));
  p.drawPath(PanelOutline());

  // Title strip.
  const QLinearGradient title =
      Vertical(0, layout::TitleHeight, SignalDark.lighter(115), SignalDark.darker(130));
  p.save();
  // Clipping to the outline keeps the rectangular title strip out of the rounded top corners;
  // restore removes the clip before the rest is drawn.
  p.setClipPath(PanelOutline());
  p.fillRect(layout::TitleStrip, title);
  p.setPen(QPen(Mint, 1));
  p.drawLine(QPointF(0, layout::TitleHeight - 0.5),
             QPointF(layout::Width, layout::TitleHeight - 0.5));
  p.restore();
  PaintEmblem(p, QRectF(6, 1.5, 11, 11.5));
  TitleButton(p, layout::RollUpButton, false);
  TitleButton(p, layout::CloseButton, true);

  // Header.
  PaintEmblem(p, layout::Emblem);
  Text(p, layout::Wordmark, "KESTRELON", Font(27, QFont::Bold, 1.5), Paper,
       Qt::AlignLeft | Qt::AlignVCenter);
  Text(p, layout::Tagline, "ANTIVIRUS  SCANNER", Font(10, QFont::DemiBold, 1.6), Signal,
       Qt::AlignLeft | Qt::AlignVCenter);
  Box(p, layout::IntroBox, QColor(2, 10, 6), SignalDark, 5);

  Scope(p);
  Box(p, layout::InfoBox, QColor(255, 255, 255, 14), Edge);
  p.setPen(QPen(QColor(255, 255, 255, 22), 1));
  // Separator lines go only between rows, for rows 1 to InfoRows - 1, each half a pixel above the
  // start of its row.
  for (int row = 1; row < layout::InfoRows; ++row) {
    const double y = layout::InfoFirstRow + row * layout::InfoRowHeight - 0.5;
    p.drawLine(QPointF(layout::InfoBox.left() + 6, y), QPointF(layout::InfoBox.right() - 6, y));
  }
  Box(p, QRectF(layout::MeterBox).adjusted(-2, -2, 2, 2), Qt::black, Edge, 3);

  Button(p, layout::StartButton, Signal.lighter(120), SignalDark);
  PlayGlyph(p, layout::StartButton);
  Button(p, layout::StopButton, QColor(214, 80, 70), QColor(130, 26, 26));
  StopGlyph(p, layout::StopButton);

  Box(p, layout::TableBox, QColor(255, 255, 255, 14), Edge);
  Box(p, layout::FooterBox, QColor(255, 255, 255, 8), QColor(255, 255, 255, 30), 4);
  return image;
}

QImage PanelMask() {
  QImage image = Canvas(layout::Width, layout::Height, MaskKey);
  QPainter p(&image);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  // The same outline as PanelPicture, drawn without antialiasing, so each pixel is either fully in
  // or fully out.
  p.drawPath(PanelOutline());
  return image;
}

QImage StatusPictureImage(StatusPicture which) {
  QImage image = Canvas(40, 40, Qt::transparent);
  QPainter p(&image);
  Smooth(p);
  // A document with its corner turned down.
  QPainterPath sheet = ClosedPath({{7, 3}, {24, 3}, {32, 11}, {32, 37}, {7, 37}});
  p.setPen(QPen(QColor(30, 40, 52), 1.5));
  p.setBrush(Paper);
  p.drawPath(sheet);
  p.setBrush(QColor(200, 210, 222));
  QPainterPath fold = ClosedPath({{24, 3}, {24, 11}, {32, 11}});
  p.drawPath(fold);
  p.setPen(QPen(QColor(150, 160, 172), 1.5));
  for (int y = 16; y <= 32; y += 4) p.drawLine(QPointF(11, y), QPointF(28, y));
  switch (which) {
    case StatusPicture::Scan: {
      // The handle is drawn before the lens so the lens covers its inner end.
      p.setPen(QPen(QColor(60, 44, 30), 5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(26, 27), QPointF(34, 35));
      p.setPen(QPen(SignalDark, 2.5));
      p.setBrush(QColor(10, 203, 51, 90));
      p.drawEllipse(QPointF(20, 21), 8, 8);
      break;
    }
    case StatusPicture::Runtime: {
      // Two clamps pressing the file together.
      p.setPen(QPen(QColor(120, 70, 0), 1.5));
      p.setBrush(Amber);
      p.drawRoundedRect(QRectF(2, 15, 8, 12), 2, 2);
      p.drawRoundedRect(QRectF(29, 15, 8, 12), 2, 2);
      p.setPen(QPen(QColor(120, 70, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(12, 21), QPointF(16, 21));
      p.drawLine(QPointF(23, 21), QPointF(27, 21));
      break;
    }
    case StatusPicture::Archive: {
      // A zip fastener down the middle.
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(30, 110, 210));
      p.drawRect(QRectF(17, 3, 5, 34));
      p.setBrush(Paper);
      // The teeth alternate sides of the 5-pixel stripe: at y 5, 13, 21 and 29, y % 8 == 5 puts
      // them at x 17, while at y 9, 17 and 25 they sit at 19.5.
      for (int y = 5; y < 30; y += 4) p.drawRect(QRectF(y % 8 == 5 ? 17 : 19.5, y, 2.5, 2));
      p.setBrush(QColor(255, 200, 40));
      p.setPen(QPen(QColor(120, 80, 0), 1));
      p.drawRoundedRect(QRectF(15, 28, 9, 8), 2, 2);
      break;
    }
  }
  return image;
}

QImage DropTarget() {
  QImage image = Canvas(64, 64, Qt::transparent);
  QPainter p(&image);
  Smooth(p);
  p.setBrush(
      RadialShade(QPointF(32, 32), 31, QColor(255, 255, 255, 120), QColor(255, 255, 255, 20)));
  p.setPen(QPen(Qt::white, 2, Qt::DashLine, Qt::RoundCap));
  p.drawEllipse(QRectF(2, 2, 60, 60));
  PaintEmblem(p, QRectF(19, 22, 26, 31));
  // The arrow above the emblem points down, with its tip at y 21, just above the emblem's top at
  // 22.
  QPainterPath arrow =
      ClosedPath({{28, 4}, {36, 4}, {36, 12}, {41, 12}, {32, 21}, {23, 12}, {28, 12}});
  p.setPen(QPen(QColor(10, 60, 120), 1.2));
  p.setBrush(QColor(60, 150, 255));
  p.drawPath(arrow);
  return image;
}

QImage WarningSign() {
  QImage image = Canvas(48, 48, Qt::transparent);
  QPainter p(&image);
  Smooth(p);
  QPainterPath triangle = ClosedPath({{24, 3}, {46, 43}, {2, 43}});
  p.setPen(Outline(QColor(110, 10, 10), 2));
  p.setBrush(Vertical(3, 43, QColor(255, 110, 100), QColor(190, 24, 24)));
  p.drawPath(triangle);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  // The exclamation bar spans y 15 to 31 and the dot is centred at 36.5, leaving a gap between
  // them.
  p.drawRoundedRect(QRectF(21.5, 15, 5, 16), 2, 2);
  p.drawEllipse(QPointF(24, 36.5), 2.8, 2.8);
  return image;
}

}  // namespace kestrelon::art
