/*
 * Paints the folder tree's node pictures in code, each into its own 16 x 16 pixmap. DirTreePicture
 * checks the key against DirTreePictureKeys, prepares a transparent pixmap and an antialiased
 * painter, and hands both to DrawPicture, which picks the drawing for the key. The drive kinds
 * share DrawDrive's body and differ only by colours and an added mark, while folders and the disc
 * have helpers of their own.
 */
#include "dir_tree_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace kestrelon::ui {
namespace {

// Edge length in pixels of every picture; the unknown picture's question mark is also centred
// across this width.
constexpr int Size = 16;

// The darker back with its tab is painted first and the lighter front over it; the open front is
// slanted to the right, the closed one is a plain rectangle.
void DrawFolder(QPainter& p, bool open) {
  const QColor edge(150, 105, 20);
  p.setPen(QPen(edge, 1));
  p.setBrush(QColor(235, 180, 60));
  // Back with its tab.
  QPainterPath back;
  back.moveTo(1.5, 3.5);
  back.lineTo(6.0, 3.5);
  back.lineTo(7.5, 5.0);
  back.lineTo(14.5, 5.0);
  back.lineTo(14.5, 13.5);
  back.lineTo(1.5, 13.5);
  back.closeSubpath();
  p.drawPath(back);
  p.setBrush(QColor(255, 214, 110));
  if (open) {
    QPainterPath front;
    front.moveTo(3.5, 7.5);
    front.lineTo(15.5, 7.5);
    front.lineTo(13.0, 13.5);
    front.lineTo(1.5, 13.5);
    front.closeSubpath();
    p.drawPath(front);
  } else {
    p.drawRect(QRectF(1.5, 6.5, 13.0, 7.0));
  }
}

// A drive body: a flat box with a status light; `face` tells the kinds apart.
void DrawDrive(QPainter& p, const QColor& face, const QColor& light) {
  p.setPen(QPen(QColor(70, 70, 80), 1));
  p.setBrush(face);
  // The body spans rows 5.5 to 12.5, which leaves the strips above and below free for the marks
  // DrawPicture adds.
  p.drawRoundedRect(QRectF(0.5, 5.5, 15.0, 7.0), 1.5, 1.5);
  p.setPen(Qt::NoPen);
  p.setBrush(light);
  p.drawRect(QRectF(11.0, 9.0, 2.0, 2.0));
  // A half-transparent white strip, alpha 110 of 255, lies over the body's upper left as a
  // highlight.
  p.setBrush(QColor(255, 255, 255, 110));
  p.drawRect(QRectF(2.0, 7.0, 7.0, 1.0));
}

void DrawDisc(QPainter& p) {
  p.setPen(QPen(QColor(90, 90, 110), 1));
  // The focal point (5, 5) lies up and left of the centre (8, 8), so the brightest part of the
  // disc is off centre.
  QRadialGradient shine(8, 8, 7.5, 5, 5);
  shine.setColorAt(0, QColor(250, 250, 255));
  shine.setColorAt(0.6, QColor(190, 200, 230));
  shine.setColorAt(1, QColor(220, 190, 235));
  p.setBrush(shine);
  p.drawEllipse(QRectF(0.5, 0.5, 15.0, 15.0));
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(5.5, 5.5, 5.0, 5.0));
}

void DrawPicture(QPainter& p, const QString& key) {
  // Any key not matched below falls to the last branch; through DirTreePicture only "unknown"
  // reaches it, since other keys are refused there.
  if (key == QLatin1String("folder") || key == QLatin1String("open")) {
    DrawFolder(p, key == QLatin1String("open"));
  } else if (key == QLatin1String("fixed")) {
    DrawDrive(p, QColor(190, 195, 205), QColor(40, 200, 70));
  } else if (key == QLatin1String("remove")) {
    DrawDrive(p, QColor(120, 150, 200), QColor(255, 170, 0));
    p.setPen(QPen(QColor(40, 60, 110), 1));
    p.drawLine(QPointF(3, 10.5), QPointF(9, 10.5));
  } else if (key == QLatin1String("ram")) {
    p.setPen(QPen(QColor(20, 80, 40), 1));
    p.setBrush(QColor(40, 140, 70));
    p.drawRect(QRectF(0.5, 4.5, 15.0, 6.0));
    p.setBrush(QColor(30, 30, 30));
    // This gives chips at x = 2, 6 and 10, and below them pins every two pixels from 2 to 14,
    // seven in all.
    for (int x = 2; x < 14; x += 4) p.drawRect(QRectF(x + 0.5, 6.5, 2.0, 2.0));
    p.setPen(QPen(QColor(210, 170, 40), 1));
    for (int x = 2; x < 15; x += 2) p.drawLine(QPointF(x + 0.5, 11), QPointF(x + 0.5, 13));
  } else if (key == QLatin1String("cd")) {
    DrawDisc(p);
  } else if (key == QLatin1String("remote")) {
    DrawDrive(p, QColor(190, 195, 205), QColor(40, 200, 70));
    p.setPen(QPen(QColor(40, 90, 170), 1.5));
    // A stem below the body and a crossbar at its foot mark the remote drive.
    p.drawLine(QPointF(8, 12.5), QPointF(8, 15.5));
    p.drawLine(QPointF(3, 15.25), QPointF(13, 15.25));
  } else {  // unknown
    DrawDrive(p, QColor(200, 200, 200), QColor(150, 150, 150));
    p.setPen(QPen(QColor(170, 30, 30), 1.6));
    QFont font = p.font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    // The question mark sits in the 6.5-pixel strip above the drive body, drawn in the pen's red.
    p.drawText(QRectF(0, 0, Size, 6.5), Qt::AlignCenter, QStringLiteral("?"));
  }
}

}  // namespace

const QStringList& DirTreePictureKeys() {
  // Built on the first call and shared by every later call.
  static const QStringList keys = {QStringLiteral("unknown"), QStringLiteral("fixed"),
                                   QStringLiteral("ram"),     QStringLiteral("remove"),
                                   QStringLiteral("cd"),      QStringLiteral("folder"),
                                   QStringLiteral("open"),    QStringLiteral("remote")};
  return keys;
}

QPixmap DirTreePicture(const QString& key) {
  // Keys are compared exactly, case included, so "Folder" gives a null pixmap.
  if (!DirTreePictureKeys().contains(key)) return {};
  QPixmap pixmap(Size, Size);
  // The transparent fill keeps every part that no drawing covers see-through.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  // Antialiasing smooths the slanted edges; the half-pixel coordinates used throughout keep
  // one-pixel outlines on single pixel rows.
  painter.setRenderHint(QPainter::Antialiasing);
  DrawPicture(painter, key);
  return pixmap;
}

}  // namespace kestrelon::ui
