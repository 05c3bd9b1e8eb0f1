/*
 * Scans each row of the surface, skipping pixels of the transparent colour and adding each
 * remaining run as a one-pixel-high rectangle of the region. Colours are compared in 0x00BBGGRR
 * form, so alpha is ignored.
 */
#include "region_from_bitmap.h"

#include <QWidget>

namespace kestrelon::ui {

namespace {

int32_t ToOleColor(QRgb pixel) {
  return static_cast<int32_t>(static_cast<uint32_t>(qRed(pixel)) |
                              (static_cast<uint32_t>(qGreen(pixel)) << 8) |
                              (static_cast<uint32_t>(qBlue(pixel)) << 16));
}

}  // namespace

QRegion RegionFromBitmap(const QImage& picture, QSize surface, int32_t& transparentColor) {
  // A null picture leaves the colour as it is and, with valid() false everywhere, yields the whole
  // surface.
  if (transparentColor < 1 && !picture.isNull()) transparentColor = ToOleColor(picture.pixel(0, 0));
  auto transparent = [&](int x, int y) {
    return picture.valid(x, y) && ToOleColor(picture.pixel(x, y)) == transparentColor;
  };
  QRegion region;
  const int width = surface.width();
  for (int y = 0; y < surface.height(); ++y) {
    int x = 0;
    while (x < width) {
      while (x < width && transparent(x, y)) ++x;
      if (x >= width) break;
      const int start = x;
      while (x < width && !transparent(x, y)) ++x;
      // E.g. a row read as T,T,A,A,T,A adds rectangles (2,y,2,1) and (5,y,1,1).
      region += QRect(start, y, x - start, 1);
    }
  }
  return region;
}

void ChangeMask(QWidget& window, const QImage& mask) {
  if (mask.isNull()) return;
  int32_t transparent = 0;
  const QRegion region = RegionFromBitmap(mask, mask.size(), transparent);
  // An empty region would mean "no mask" to Qt; a region off the window shows nothing.
  window.setMask(region.isEmpty() ? QRegion(-1, -1, 1, 1) : region);
}

}  // namespace kestrelon::ui
