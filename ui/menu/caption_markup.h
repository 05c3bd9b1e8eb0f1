// Menu item captions in the engine's mark-up: "{IMG:4|TIP:Sys Scan}Default System Scan" gives
// an icon and a tip, "|Default" makes the bold default item, a caption starting with "-" is a
// separator (titled when more follows). Host windows build captions with MakeItemCaption and
// read them back with GetCaptionIcon; the menu reads them with ParseMenuItemCaption.
#ifndef KESTRELON_UI_MENU_CAPTION_MARKUP_H
#define KESTRELON_UI_MENU_CAPTION_MARKUP_H

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrelon::ui {

// The icon check state of "|Y" and "|N"; it only changes how a bitmap icon is painted.
enum class IconCheckState : int32_t { None = 0, Checked = 1, Unchecked = 2 };

// Builds an item caption. Only a true default flag adds "|Default"; an icon index of 0 or less
// is written as "{IMG:0".
std::string MakeItemCaption(std::string_view text, int16_t icon, int32_t checkState, bool isDefault,
                            std::string_view tip);

// The icon number of a caption holding "{IMG:" (the number after its first ":"), else 0.
int32_t GetCaptionIcon(std::string_view caption);

// One caption split into its parts (the icon prefix removed, the body split into display text
// and shortcut).
struct ItemCaptionParts {
  std::string text;      // display text, trimmed
  std::string shortcut;  // trimmed; empty without one
  int32_t icon = 0;      // valid 1-based image number, or 0
  IconCheckState checkState = IconCheckState::None;
  std::string tip;
};

// Splits a caption. `imageCount` bounds the icon number: outside 1..imageCount the item has no
// icon and no check state.
ItemCaptionParts ParseItemCaption(std::string_view caption, int32_t imageCount);

enum class MenuItemKind { Item, Separator, Sidebar };

// What a menu shows for one item: an ordinary item, an untitled or titled separator, or the
// item that declares the popup's sidebar.
struct MenuItemMarkup {
  MenuItemKind kind = MenuItemKind::Item;
  std::string caption;  // display text, a blank and the shortcut; a separator's title
  std::string text;     // display text alone
  std::string shortcut;
  int32_t icon = 0;
  IconCheckState checkState = IconCheckState::None;
  std::string tip;
  bool asksDefault = false;  // "|Default" anywhere; only the first such item of a popup wins
  bool raised = false;       // "{Raised}" separator
  bool titled = false;       // separator with a title
};

// Reads one caption as the popup preparation does. `markedSeparator` is the menu's own
// separator mark for the item.
MenuItemMarkup ParseMenuItemCaption(std::string_view caption, int32_t imageCount,
                                    bool markedSeparator = false);

}  // namespace kestrelon::ui

#endif
