/*
 * Checks RegionFromBitmap, which turns every pixel of a surface that differs from a transparent
 * colour into one-row horizontal runs of a QRegion, and ChangeMask, which applies such a region as
 * a widget's mask. With transparent passed as 0, the top-left pixel's colour is used and written
 * back; a nonzero colour from the caller is used as given. Surface pixels beyond the picture
 * always count as opaque.
 */
#include "ui/widgets/region_from_bitmap.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>

#include "ui_test_app.h"

namespace kestrelon::ui {
namespace {

constexpr QRgb Magenta = qRgb(255, 0, 255);

// An RGB32 image of one colour, which the tests then paint or set pixels on.
QImage Filled(int width, int height, QRgb color) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  return image;
}

// Cuts each region rectangle that covers row y down to that row, so runs can be compared row by
// row however QRegion merges rows into bands.
std::vector<QRect> Row(const QRegion& region, int y) {
  std::vector<QRect> rects;
  for (const QRect& rect : region) {
    if (rect.top() <= y && rect.bottom() >= y)
      rects.push_back(QRect(rect.left(), y, rect.width(), 1));
  }
  return rects;
}

TEST(RegionFromBitmap, CircleInAMagentaFrameGivesOneRunPerRow) {
  QImage mask = Filled(40, 40, Magenta);
  {
    QPainter painter(&mask);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRect(5, 5, 30, 30));
  }
  int32_t transparent = 0;
  const QRegion region = RegionFromBitmap(mask, mask.size(), transparent);
  EXPECT_EQ(transparent, 0x00FF00FF);  // the top-left pixel, written back
  for (int y = 0; y < 40; ++y) {
    const auto rects = Row(region, y);
    int firstOpaque = -1, lastOpaque = -1;
    for (int x = 0; x < 40; ++x) {
      // The circle is convex, so the opaque pixels of a row form one run from the first to the
      // last non-magenta pixel.
      if (mask.pixel(x, y) != Magenta) {
        if (firstOpaque < 0) firstOpaque = x;
        lastOpaque = x;
      }
    }
    if (firstOpaque < 0) {
      EXPECT_TRUE(rects.empty()) << "row " << y;
    } else {
      ASSERT_EQ(rects.size(), 1u) << "row " << y;
      EXPECT_EQ(rects[0], QRect(firstOpaque, y, lastOpaque - firstOpaque + 1, 1)) << "row " << y;
    }
  }
}

TEST(RegionFromBitmap, SeparateRunsAndRunsToTheRightEdge) {
  QImage mask = Filled(10, 2, Magenta);
  for (int x : {2, 3, 6, 7, 8, 9}) mask.setPixel(x, 1, qRgb(0, 0, 0));
  int32_t transparent = 0;
  const QRegion region = RegionFromBitmap(mask, mask.size(), transparent);
  EXPECT_TRUE(Row(region, 0).empty());
  const auto rects = Row(region, 1);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0], QRect(2, 1, 2, 1));
  EXPECT_EQ(rects[1], QRect(6, 1, 4, 1));  // ends at the width
}

TEST(RegionFromBitmap, TransparentMaskSurfaceBeyondThePictureAndAGivenColour) {
  int32_t transparent = 0;
  EXPECT_TRUE(RegionFromBitmap(Filled(8, 8, Magenta), QSize(8, 8), transparent).isEmpty());

  // Pixels of the surface outside the picture are never transparent.
  transparent = 0;
  // The surface is 6 wide and the picture 4, so columns 4 and 5 of both rows are opaque.
  EXPECT_EQ(RegionFromBitmap(Filled(4, 2, Magenta), QSize(6, 2), transparent),
            QRegion(QRect(4, 0, 2, 2)));

  // A colour given by the caller is kept: white is the transparent one here.
  QImage mask = Filled(4, 1, qRgb(255, 255, 255));
  mask.setPixel(0, 0, Magenta);
  transparent = 0x00FFFFFF;
  EXPECT_EQ(RegionFromBitmap(mask, mask.size(), transparent), QRegion(QRect(0, 0, 1, 1)));
  EXPECT_EQ(transparent, 0x00FFFFFF);
}

// With nothing opaque, the mask is not empty but lies wholly outside the window's rectangle, so
// nothing of the window shows. A null image leaves the widget without a mask.
TEST(ChangeMask, ShapesTheWindowOrHidesItWhenNothingIsOpaque) {
  testing::App();
  QWidget window;
  window.resize(40, 40);
  QImage mask = Filled(40, 40, Magenta);
  for (int x = 10; x < 20; ++x) mask.setPixel(x, 5, qRgb(0, 0, 0));
  ChangeMask(window, mask);
  EXPECT_EQ(window.mask(), QRegion(QRect(10, 5, 10, 1)));

  ChangeMask(window, Filled(40, 40, Magenta));
  EXPECT_FALSE(window.mask().isEmpty());
  EXPECT_FALSE(window.mask().intersects(window.rect()));

  QWidget plain;
  ChangeMask(plain, QImage());
  EXPECT_TRUE(plain.mask().isEmpty());
}

}  // namespace
}  // namespace kestrelon::ui
