// Window places and sizes are designed in twips; on the screen 15 twips make one pixel.
#ifndef KESTRELON_UI_WIDGETS_TWIPS_H
#define KESTRELON_UI_WIDGETS_TWIPS_H

namespace kestrelon::ui {

inline constexpr int TwipsPerPixel = 15;

constexpr int Px(int twips) { return twips / TwipsPerPixel; }
constexpr int Twips(int pixels) { return pixels * TwipsPerPixel; }

}  // namespace kestrelon::ui

#endif
