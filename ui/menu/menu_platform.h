// What the menu engine asks of the world around it, without Qt: the items of a popup as the
// menu holds them, text measures in the menu fonts, and the controls of the window it serves.
// The Qt attachment gives the real ones; tests give fakes with exact numbers.
#ifndef KESTRELON_UI_MENU_MENU_PLATFORM_H
#define KESTRELON_UI_MENU_MENU_PLATFORM_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "menu_store.h"

namespace kestrelon::ui {

// One item of a popup as the menu holds it.
struct PopupItem {
  int32_t id = 0;
  std::string caption;     // the mark-up text the host gave the item
  bool separator = false;  // the menu itself marks the item as a separator
};

class PopupItems {
 public:
  virtual ~PopupItems() = default;
  virtual int32_t Count() const = 0;
  virtual PopupItem At(int32_t position) const = 0;
  // From now on the engine sizes and draws the item; `separator` makes it one that cannot be
  // chosen.
  virtual void SetOwnerDrawn(int32_t position, bool separator) = 0;
};

enum class MenuFontKind { Menu, Bold, Title };

struct TextExtent {
  int32_t width = 0;
  int32_t height = 0;
};

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // One line in a menu font; "&" marks a mnemonic, so "&&" measures as one "&".
  virtual TextExtent MenuText(MenuFontKind font, std::string_view text) = 0;
  // Lines separated by CR LF in a sidebar font, no mnemonics: the longest line's length and the
  // sum of the line heights.
  virtual TextExtent SidebarText(const SidebarFont& font, std::string_view text) = 0;
  // The screen's twips per pixel vertically (15 at 96 dots per inch).
  virtual double TwipsPerPixelY() const = 0;
};

// A picture control of the window, for a picture sidebar.
struct SidebarPicture {
  int32_t handle = 0;  // nonzero; the host draws the picture by it
  int32_t width = 0;
  int32_t height = 0;
  uint32_t cornerColor = 0;  // the picture's pixel at (0, 0), 0x00BBGGRR
};

// The window whose menus the engine serves, looked up by control name.
class MenuHost {
 public:
  virtual ~MenuHost() = default;
  // Gives the menu control `name` the caption it already has; false when there is none.
  virtual bool ReapplyControlCaption(std::string_view name) = 0;
  virtual std::optional<SidebarPicture> ControlPicture(std::string_view name) = 0;
};

}  // namespace kestrelon::ui

#endif
