#include "meter/ole_color.h"

namespace kestrelon::ui {

namespace {

// The system colour indexes the program uses, mapped onto the palette roles that play them.
QColor SystemColor(uint32_t index, const QPalette& palette) {
  switch (index) {
    case 5: return palette.color(QPalette::Base);         // window background
    case 8: return palette.color(QPalette::Text);         // window text
    case 15: return palette.color(QPalette::Button);      // button face
    case 18: return palette.color(QPalette::ButtonText);  // button text
    default: return palette.color(QPalette::Window);
  }
}

}  // namespace

QColor OleColorToQColor(uint32_t color, const QPalette& palette) {
  if (color & SystemColorFlag) return SystemColor(color & 0xFFu, palette);
  return QColor(static_cast<int>(color & 0xFFu), static_cast<int>((color >> 8) & 0xFFu),
                static_cast<int>((color >> 16) & 0xFFu));
}

}  // namespace kestrelon::ui
