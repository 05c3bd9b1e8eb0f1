// Gives a borderless window the outline of its mask picture: every run of non-transparent
// pixels in a row becomes one rectangle of the window's region.
#ifndef KESTRELON_UI_WIDGETS_REGION_FROM_BITMAP_H
#define KESTRELON_UI_WIDGETS_REGION_FROM_BITMAP_H

#include <QImage>
#include <QRegion>
#include <QSize>
#include <cstdint>

class QWidget;

namespace kestrelon::ui {

// The region of `picture` over a drawing surface of `surface` pixels. A transparent colour
// (0x00BBGGRR) below 1 is replaced by the picture's top-left pixel, in the caller's variable too.
// Surface pixels outside the picture count as part of the shape.
QRegion RegionFromBitmap(const QImage& picture, QSize surface, int32_t& transparentColor);

// Shapes `window` from `mask` (transparent colour: the mask's top-left pixel). Without a usable
// mask the window keeps its rectangle; a fully transparent mask hides the whole window.
void ChangeMask(QWidget& window, const QImage& mask);

}  // namespace kestrelon::ui

#endif
