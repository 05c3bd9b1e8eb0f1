/*
 * Keeps a store per attached window and, during a tracked loop, one keyed by the tracked popup;
 * each popup is prepared at most once per loop, and the tracked store goes when the loop ends or
 * its popup is destroyed.
 */
#include "menu_engine.h"

#include "popup_preparation.h"

namespace kestrelon::ui {

// A single counter for the whole process, so the first handle is 1 and 0 stays free to mean none.
MenuHandle NewMenuHandle() {
  static MenuHandle last = 0;
  return ++last;
}

MenuEngine& MenuEngine::Process() {
  static MenuEngine engine;
  return engine;
}

MenuStore* MenuEngine::StoreOf(MenuHandle key) {
  auto found = stores_.find(key);
  return found == stores_.end() ? nullptr : found->second.get();
}

const MenuStore* MenuEngine::StoreAt(MenuHandle key) const {
  auto found = stores_.find(key);
  return found == stores_.end() ? nullptr : found->second.get();
}

void MenuEngine::SubclassMenus(MenuHandle window, const MenuImages* images,
                               std::unique_ptr<MenuHost> host) {
  // A window already attached keeps its first store and host; handle 0 is never attached.
  if (MenuEngineOff || window == 0 || stores_.contains(window)) return;
  auto store = std::make_unique<MenuStore>(images);
  store->ParentForm = window;
  stores_[window] = std::move(store);
  hosts_[window] = std::move(host);
}

void MenuEngine::UnsubclassMenus(MenuHandle window) {
  stores_.erase(window);
  hosts_.erase(window);
}

bool MenuEngine::IsAttached(MenuHandle window) const { return hosts_.contains(window); }

MenuHost* MenuEngine::Host(MenuHandle window) {
  auto found = hosts_.find(window);
  return found == hosts_.end() ? nullptr : found->second.get();
}

void MenuEngine::EnterMenuLoop(MenuHandle /*window*/) {
  // Starts an empty set, so every popup of the new loop is prepared again.
  prepared_.emplace();
  loopStart_ = true;
}

void MenuEngine::InitMenu(MenuHandle /*window*/, MenuHandle menu) {
  if (loopStart_ && !tracked_) trackedRoot_ = menu;
}

void MenuEngine::InitMenuPopup(MenuHandle window, MenuHandle popup, PopupItems& items,
                               TextMeasurer& measurer, bool systemMenu) {
  // A system menu, or no popup at all, keeps the platform's own handling.
  if (systemMenu || popup == 0) return;
  // Decided once per loop: with root 7, a first popup 7 makes the loop tracked, while a first
  // popup 9 leaves it untracked.
  if (loopStart_) tracked_ = popup == trackedRoot_;
  MenuStore* serving = StoreOf(window);
  const bool prepare = serving && serving->GetSetMDIchildSysMenu(popup, false) == 0 &&
                       !(prepared_ && prepared_->contains(popup));
  if (prepare) {
    const MenuHandle owning = serving->ParentForm;
    MenuHandle key = owning;
    if (tracked_) {
      key = trackedRoot_;
      // The tracked store is made only at the loop's first popup, with the owning window's image
      // list, and replaces any store left under that key.
      if (loopStart_) {
        const MenuStore* owner = StoreOf(owning);
        auto store = std::make_unique<MenuStore>(owner ? owner->ImageList() : nullptr);
        store->MainMenuID = popup;
        store->ParentForm = window;
        stores_[key] = std::move(store);
      }
    }
    if (MenuStore* store = StoreOf(key)) {
      const PreparationResult result =
          PreparePopupMenu(*store, popup, items, measurer, Host(owning), widthTerm_);
      // An incomplete or uncacheable result stays out of the set, so that popup is prepared again
      // at its next opening.
      if (result.complete && !result.doNotCache && prepared_) prepared_->insert(popup);
    }
  }
  loopStart_ = false;
}

void MenuEngine::ExitMenuLoop(MenuHandle /*window*/) {
  prepared_.reset();
  if (tracked_) stores_.erase(trackedRoot_);
  tracked_ = false;
  trackedRoot_ = 0;
  loopStart_ = false;
}

void MenuEngine::PopupDestroyed(MenuHandle popup) {
  if (tracked_ && popup == trackedRoot_) ExitMenuLoop(0);
  stores_.erase(popup);
  for (auto& [key, store] : stores_) store->PurgeObsoleteMenus(popup);
  if (prepared_) prepared_->erase(popup);
}

MenuStore* MenuEngine::ItemStore(MenuHandle window) {
  if (tracked_) {
    if (MenuStore* store = StoreOf(trackedRoot_)) return store;
  }
  MenuStore* serving = StoreOf(window);
  // A window's own store has the window as ParentForm, so this finds that same store.
  return serving ? StoreOf(serving->ParentForm) : nullptr;
}

}  // namespace kestrelon::ui
