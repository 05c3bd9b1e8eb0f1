// Popup preparation: each time a popup is about to open, every item is read from the menu, its
// caption split by the mark-up, recorded in the store and measured, and the whole popup (its
// panel) is measured: widest text, shortcut column, icon column, sidebar. A record whose
// caption has not changed keeps its measures, so a popup is parsed and measured once per
// caption. Then every item is switched to owner-draw.
//
// Panel width, in pixels: the widest text, 12 and the widest shortcut (or 12 without
// shortcuts), the icon column of 23 (13 without icons), and the sidebar width.
#ifndef KESTRELON_UI_MENU_POPUP_PREPARATION_H
#define KESTRELON_UI_MENU_POPUP_PREPARATION_H

#include <cstdint>
#include <string_view>

#include "menu_platform.h"
#include "menu_store.h"

namespace kestrelon::ui {

// Identifiers above this are prepared again at every opening.
inline constexpr int32_t LargestCachedItemId = 32766;
// An item with this identifier ends the preparation where it stands.
inline constexpr int32_t EndOfItemsId = -1;

struct PreparationResult {
  bool complete = false;    // the panel was stored
  bool doNotCache = false;  // an identifier above LargestCachedItemId was met
};

// Prepares popup `popup` into `store`. `owner` is the window whose controls the sidebar looks
// up (may be null). `widthTerm` is taken off the panel width when a caption holds a TAB with a
// "+" after it (CheckOsVersion). A failure of the store ends the preparation: the panel is not
// stored.
PreparationResult PreparePopupMenu(MenuStore& store, MenuHandle popup, PopupItems& items,
                                   TextMeasurer& measurer, MenuHost* owner, int32_t widthTerm);

// The width term of a platform version text (platform identifier, ".", major, ".", minor): 32
// where the platform's menus need it, 0 where they do not, `current` for a version not known.
int32_t CheckOsVersion(std::string_view version, int32_t current);

}  // namespace kestrelon::ui

#endif
