// Window places and sizes are designed in twips; on the screen 15 twips make one pixel.
#ifndef KESTRELON_APP_GUI_TWIPS_H
#define KESTRELON_APP_GUI_TWIPS_H

namespace kestrelon::gui {

inline constexpr int TwipsPerPixel = 15;

constexpr int Px(int twips) { return twips / TwipsPerPixel; }
constexpr int Twips(int pixels) { return pixels * TwipsPerPixel; }

}  // namespace kestrelon::gui

#endif
