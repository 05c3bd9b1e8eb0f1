// The sidebar's build: from the sidebar caption to the panel values that the drawing reads.
// A text sidebar is fitted to the popup's height by taking "<BR>" breaks, shrinking the font
// down to its smallest size and then splitting at a middle blank; a picture sidebar is centred
// in its band and scaled down to fit it. The gradient is a pure function of row and colour.
#ifndef KESTRELON_UI_MENU_SIDEBAR_LAYOUT_H
#define KESTRELON_UI_MENU_SIDEBAR_LAYOUT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "menu_platform.h"
#include "menu_store.h"
#include "sidebar_caption.h"

namespace kestrelon::ui {

// A text sidebar keeps this many pixels clear beyond each end of its lines, and its band is at
// least this much wider than the text's thickness.
inline constexpr int32_t SidebarTextEndMargin = 3;
inline constexpr int32_t SidebarTextSideRoom = 4;

// Nearest integer, halves to even.
int32_t RoundHalfEven(double value);

// The pixel height of a sidebar font of `points` on a screen of `twipsPerPixel`.
int32_t SidebarFontHeight(int32_t points, double twipsPerPixel);

struct FittedSidebarText {
  std::string displayText;  // lines separated by CR LF, every break tag shown as a blank
  SidebarFont font;
  int32_t thickness = 0;    // sum of the line heights
  int32_t longestLine = 0;  // length of the longest line
};

// Fits the sidebar text into `popupHeight` - SidebarTextEndMargin; nothing when the caption has no
// text or the text cannot be fitted even at the smallest size with every break taken.
std::optional<FittedSidebarText> ParseSidebarText(const SidebarMarkup& markup, int32_t popupHeight,
                                                  TextMeasurer& measurer);

// Builds the sidebar of a popup from its sidebar caption: sets the sidebar values of `values`
// (its height is the popup's), widens the panel by the sidebar, and leaves the display text in
// `caption`. Without a sidebar the sidebar width and item are 0 and `caption` holds the
// options.
void BuildSidebar(MenuHost* owner, std::string& caption, PanelValues& values,
                  TextMeasurer& measurer);

// Gives the menu control named by the current item's "|ID:" its caption again.
void SidebarCaptionFromControl(const MenuStore& store, MenuHost* owner);

// The colour of each row 0..bottom of a gradient from `color` (0x00BBGGRR): each row is darker
// than the row drawn before it, top to bottom, or bottom to top when `reverse`.
std::vector<uint32_t> GradientRows(uint32_t color, int32_t bottom, bool reverse);

}  // namespace kestrelon::ui

#endif
