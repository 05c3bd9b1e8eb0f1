// Colour values as the controls and the menu engine store them, without Qt: 0x00BBGGRR for an
// RGB colour, or 0x80000000 plus a system colour index that the palette plays at drawing time
// (meter/ole_color.h holds that table).
#ifndef KESTRELON_UI_METER_SYSTEM_COLOR_H
#define KESTRELON_UI_METER_SYSTEM_COLOR_H

#include <cstdint>

namespace kestrelon::ui {

inline constexpr uint32_t SystemColorFlag = 0x80000000u;

// The system colour indexes the program draws with.
enum class SystemColorIndex : uint32_t {
  Menu = 4,
  Window = 5,
  MenuText = 7,
  WindowText = 8,
  Highlight = 13,
  HighlightText = 14,
  ButtonFace = 15,
  ButtonShadow = 16,
  GrayText = 17,
  ButtonText = 18,
  ButtonHighlight = 20,
  Light3D = 22,
};

constexpr uint32_t SystemColor(SystemColorIndex index) {
  return SystemColorFlag | static_cast<uint32_t>(index);
}

inline constexpr uint32_t SystemButtonFace = SystemColor(SystemColorIndex::ButtonFace);
inline constexpr uint32_t SystemButtonText = SystemColor(SystemColorIndex::ButtonText);
inline constexpr uint32_t SystemMenu = SystemColor(SystemColorIndex::Menu);

// RGB(r, g, b) in the stored form.
constexpr uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t{r} | (uint32_t{g} << 8) | (uint32_t{b} << 16);
}

constexpr uint8_t RedOf(uint32_t color) { return static_cast<uint8_t>(color & 0xFFu); }
constexpr uint8_t GreenOf(uint32_t color) { return static_cast<uint8_t>((color >> 8) & 0xFFu); }
constexpr uint8_t BlueOf(uint32_t color) { return static_cast<uint8_t>((color >> 16) & 0xFFu); }

}  // namespace kestrelon::ui

#endif
