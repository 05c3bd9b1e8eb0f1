/*
 * Maps a stored colour to a QColor. A colour with the system flag set is looked up in the given
 * palette by its index. Any other colour is split from 0x00BBGGRR into red, green and blue.
 */
#include "ole_color.h"

namespace kestrelon::ui {

QColor SystemQColor(SystemColorIndex index, const QPalette& palette) {
  switch (index) {
    case SystemColorIndex::Menu: return palette.color(QPalette::Window);
    case SystemColorIndex::Window: return palette.color(QPalette::Base);
    case SystemColorIndex::MenuText: return palette.color(QPalette::WindowText);
    case SystemColorIndex::WindowText: return palette.color(QPalette::Text);
    case SystemColorIndex::Highlight: return palette.color(QPalette::Highlight);
    case SystemColorIndex::HighlightText: return palette.color(QPalette::HighlightedText);
    case SystemColorIndex::ButtonFace: return palette.color(QPalette::Button);
    case SystemColorIndex::ButtonShadow: return palette.color(QPalette::Dark);
    case SystemColorIndex::GrayText: return palette.color(QPalette::Disabled, QPalette::WindowText);
    case SystemColorIndex::ButtonText: return palette.color(QPalette::ButtonText);
    case SystemColorIndex::ButtonHighlight: return palette.color(QPalette::Light);
    case SystemColorIndex::Light3D: return palette.color(QPalette::Midlight);
  }
  // An index outside the table gets the window colour, the same as Menu.
  return palette.color(QPalette::Window);
}

QColor OleColorToQColor(uint32_t color, const QPalette& palette) {
  // Only the low byte is used as the system colour index.
  if (color & SystemColorFlag)
    return SystemQColor(static_cast<SystemColorIndex>(color & 0xFFu), palette);
  return QColor(RedOf(color), GreenOf(color), BlueOf(color));
}

}  // namespace kestrelon::ui
