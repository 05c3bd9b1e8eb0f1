// The engine's three menu fonts (the menu font, its bold for the default item, and the small
// font of separator titles), the sidebar's font, and the measurer that preparation measures
// with. Fonts are values here: made when a popup is prepared or painted, nothing to release.
#ifndef KESTRELON_UI_MENU_MENU_FONTS_H
#define KESTRELON_UI_MENU_MENU_FONTS_H

#include <QFont>
#include <QWidget>

#include "menu_platform.h"

namespace kestrelon::ui {

struct MenuFonts {
  QFont menu;
  QFont bold;   // weight 800
  QFont title;  // "Tahoma", 150 twips high

  static MenuFonts From(const QFont& menuFont, double twipsPerPixelY);
  const QFont& Of(MenuFontKind kind) const;
};

// 1440 / the logical dots per inch of the widget's screen (15 at 96).
double TwipsPerPixelY(const QWidget& widget);

// The font of a text sidebar, upright; the drawing turns it.
QFont SidebarQFont(const SidebarFont& font);

class QtTextMeasurer : public TextMeasurer {
 public:
  QtTextMeasurer(MenuFonts fonts, double twipsPerPixelY)
      : fonts_(std::move(fonts)), twipsPerPixelY_(twipsPerPixelY) {}
  TextExtent MenuText(MenuFontKind font, std::string_view text) override;
  TextExtent SidebarText(const SidebarFont& font, std::string_view text) override;
  double TwipsPerPixelY() const override { return twipsPerPixelY_; }

 private:
  MenuFonts fonts_;
  double twipsPerPixelY_;
};

}  // namespace kestrelon::ui

#endif
