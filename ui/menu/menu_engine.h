// The menu engine's process-wide state and its menu loop. A host window attaches itself
// (SubclassMenus) with its image list; from then on the menu-loop events of its menus arrive
// here: a loop starts (EnterMenuLoop, InitMenu with the loop's first menu), each popup is
// about to open (InitMenuPopup, which prepares it), and the loop ends (ExitMenuLoop).
//
// A popup opened by the host's popup call is a tracked popup: InitMenu names the same menu
// that then opens first. Its items live in a store of their own, keyed by that popup and
// dropped when the loop ends, so it is read afresh at every opening; a drop-down of a menu bar
// is prepared into the window's own store. Measuring and drawing find the items through
// ItemStore. Everything runs on the one user-interface thread.
#ifndef KESTRELON_UI_MENU_MENU_ENGINE_H
#define KESTRELON_UI_MENU_MENU_ENGINE_H

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "menu_platform.h"
#include "menu_store.h"

namespace kestrelon::ui {

// A handle no window or menu has had before.
MenuHandle NewMenuHandle();

class MenuEngine {
 public:
  // The program's one engine.
  static MenuEngine& Process();

  // While true, SubclassMenus attaches nothing.
  bool MenuEngineOff = false;

  // Attaches a window once; `images` supplies the icons (may be null) and must outlive the
  // attachment, `host` answers the sidebar's look-ups.
  void SubclassMenus(MenuHandle window, const MenuImages* images, std::unique_ptr<MenuHost> host);
  void UnsubclassMenus(MenuHandle window);
  bool IsAttached(MenuHandle window) const;

  // The menu loop of `window`'s menus.
  void EnterMenuLoop(MenuHandle window);
  void InitMenu(MenuHandle window, MenuHandle menu);
  void InitMenuPopup(MenuHandle window, MenuHandle popup, PopupItems& items, TextMeasurer& measurer,
                     bool systemMenu = false);
  void ExitMenuLoop(MenuHandle window);
  bool InMenuLoop() const { return prepared_.has_value(); }

  // A menu has been destroyed: its records go from every store, and a loop tracking it ends.
  void PopupDestroyed(MenuHandle popup);

  // The store in which measuring and drawing find the items of `window`'s menus: the tracked
  // popup's while one is open, else the window's own; null when the window is not attached.
  MenuStore* ItemStore(MenuHandle window);
  MenuHost* Host(MenuHandle window);

  // For checks: the store kept under `key` (a window or a tracked popup) and how many there are.
  const MenuStore* StoreAt(MenuHandle key) const;
  std::size_t StoreCount() const { return stores_.size(); }
  bool Tracked() const { return tracked_; }

 private:
  MenuStore* StoreOf(MenuHandle key);

  std::map<MenuHandle, std::unique_ptr<MenuStore>> stores_;
  std::map<MenuHandle, std::unique_ptr<MenuHost>> hosts_;
  bool loopStart_ = false;
  bool tracked_ = false;
  MenuHandle trackedRoot_ = 0;
  std::optional<std::set<MenuHandle>> prepared_;  // popups prepared in the current loop
  // Taken off a panel's width for a TAB-and-"+" shortcut (CheckOsVersion); 0 on this platform.
  int32_t widthTerm_ = 0;
};

}  // namespace kestrelon::ui

#endif
