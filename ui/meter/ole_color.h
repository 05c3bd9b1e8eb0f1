// Colours as the controls store them: 0x00BBGGRR for an RGB colour, or 0x80000000 plus a
// system colour index, taken from the widget's palette.
#ifndef KESTRELON_UI_METER_OLE_COLOR_H
#define KESTRELON_UI_METER_OLE_COLOR_H

#include <QColor>
#include <QPalette>
#include <cstdint>

namespace kestrelon::ui {

inline constexpr uint32_t SystemColorFlag = 0x80000000u;
inline constexpr uint32_t SystemButtonFace = SystemColorFlag | 15u;
inline constexpr uint32_t SystemButtonText = SystemColorFlag | 18u;

// RGB(r, g, b) in the stored form.
constexpr uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t{r} | (uint32_t{g} << 8) | (uint32_t{b} << 16);
}

QColor OleColorToQColor(uint32_t color, const QPalette& palette);

}  // namespace kestrelon::ui

#endif
