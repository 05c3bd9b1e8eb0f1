/*
 * Walks a popup's items once per opening, records each caption's mark-up and measures in a
 * MenuStore, then stores the panel's totals. PreparePopupMenu drives the loop: it makes each
 * item's record current with SetMenuID and hands the item to a Preparation. The Preparation's
 * ReadItem either sums the record's stored measures again or parses and measures a changed
 * caption. The Preparation keeps the widest text, widest shortcut, total height, icon, default and
 * sidebar state across the items, so FinishPanel must come after every item was read.
 * CheckOsVersion supplies the width term that FinishPanel subtracts.
 */
#include "popup_preparation.h"

#include <algorithm>

#include "caption_markup.h"
#include "markup_text.h"
#include "sidebar_caption.h"
#include "sidebar_layout.h"

namespace kestrelon::ui {

namespace {

// Heights and margins of the panel arithmetic, in pixels.
constexpr int32_t SeparatorHeight = 6;
constexpr int32_t ItemPadding = 6;
constexpr int32_t SmallestTextHeight = 10;
constexpr int32_t TitleMargin = 10;
constexpr int32_t ShortcutGap = 12;

// A TAB with a "+" after it: a shortcut written as a key combination after a TAB.
bool HasTabPlus(std::string_view caption) {
  // The "+" counts only after the first TAB: "Save\tCtrl+S" sets the flag, "Ctrl+S\tSave" does
  // not.
  const std::size_t tab = caption.find('\t');
  return tab != std::string_view::npos && caption.find('+', tab + 1) != std::string_view::npos;
}

class Preparation {
 public:
  Preparation(MenuStore& store, MenuHandle popup, TextMeasurer& measurer, MenuHost* owner)
      : store_(store), popup_(popup), measurer_(measurer), owner_(owner) {}

  // Reads the item whose record is current; answers whether it counts as a separator.
  bool ReadItem(const PopupItem& item, bool isNew) {
    std::string caption = item.caption;
    // An empty result falls back to the original caption of the current record, which
    // PreparePopupMenu selected with SetMenuID just before this call.
    std::erase(caption, '\0');
    if (caption.empty()) caption = store_.OriginalCaption();
    const bool isSidebar = IsSidebarCaption(caption);
    if (isSidebar) sidebarCaption_ = caption;
    // A known record whose stored caption matches, ignoring case, keeps its parsed values and
    // measures; a new record or a changed caption is parsed afresh.
    if (!isNew && EqualNoCase(store_.OriginalCaption(), caption)) {
      ReuseRecord(item.id, caption, isSidebar);
      return item.separator;
    }
    // ReadRecord answers true for a sidebar caption, so a sidebar item is reported like a
    // separator.
    return ReadRecord(item, caption, isSidebar) || item.separator;
  }

  void FinishPanel(int32_t widthTerm) {
    // The sidebar text is fitted to the popup height, so a stored sidebar is rebuilt when the
    // total height differs from the stored panel height; this also catches changed items read
    // before the sidebar item.
    if (!sidebarRebuild_ && store_.SideBarItem() != 0 && height_ != store_.PanelHeight())
      sidebarRebuild_ = true;
    PanelValues values;
    values.height = height_;
    values.iconColumn = hasIcon_ ? IconColumnWithIcons : IconColumnWithoutIcons;
    // Example: widest text 100 and widest shortcut 40 give a hot-key edge of 112 and a width of
    // 112 + 40 + icon column; with no shortcut the edge is 100 and the width 100 + icon column +
    // 12.
    values.hotKeyEdge = widestText_ + (widestShortcut_ != 0 ? ShortcutGap : 0);
    values.width = values.hotKeyEdge + widestShortcut_ + values.iconColumn +
                   (widestShortcut_ == 0 ? ShortcutGap : 0) - (tabPlus_ ? widthTerm : 0);
    values.sidebarWidth = sidebarWidth_;
    std::string sidebarText = sidebarCaption_;
    if (sidebarRebuild_ && sidebarSeen_) {
      // Other items' records were made current after the sidebar item was read, so its record is
      // selected again before BuildSidebar, which adds the sidebar width itself.
      store_.SetMenuID(sidebarItemId_, popup_, false, false);
      BuildSidebar(owner_, sidebarText, values, measurer_);
    } else {
      // Without a rebuild, the width stored with a reused sidebar record is added, or 0 when no
      // sidebar was reused.
      values.width += values.sidebarWidth;
    }
    store_.UpdatePanelID(values, sidebarText, sidebarRebuild_);
  }

 private:
  void NoteSidebarItem(int32_t id) {
    sidebarSeen_ = true;
    sidebarItemId_ = id;
    SidebarCaptionFromControl(store_, owner_);
  }

  // The caption is unchanged: the stored measures are summed again.
  void ReuseRecord(int32_t id, std::string_view caption, bool isSidebar) {
    height_ += store_.ItemHeight();
    const int32_t width = store_.ItemWidth();
    // ItemWidth holds the text width in its low half and the shortcut width in its high half, as
    // Measure packed them.
    widestText_ = std::max(widestText_, LowHalf(width));
    widestShortcut_ = std::max(widestShortcut_, HighHalf(width));
    // Only the first default item in the popup keeps StatusDefault; a later one has the flag
    // cleared in its record.
    if (store_.Status() & StatusDefault) {
      if (defaultSeen_) {
        store_.SetStatus(store_.Status() & ~StatusDefault);
      } else {
        defaultSeen_ = true;
      }
    }
    if (store_.Icon() != 0) hasIcon_ = true;
    if (HasTabPlus(caption)) tabPlus_ = true;
    if (isSidebar) {
      NoteSidebarItem(id);
      if (sidebarWidth_ == 0) sidebarWidth_ = store_.SideBarWidth();
    }
  }

  // A new or changed caption: parsed, recorded and measured.
  bool ReadRecord(const PopupItem& item, const std::string& caption, bool isSidebar) {
    store_.SetOriginalCaption(caption);
    // Any changed caption read while a sidebar caption is known, the sidebar item's own included,
    // forces the sidebar to be rebuilt.
    if (!sidebarCaption_.empty()) sidebarRebuild_ = true;
    int32_t status = 0;
    if (ContainsNoCase(caption, "|default") && !defaultSeen_) {
      status = StatusDefault;
      defaultSeen_ = true;
    }
    if (isSidebar) {
      // A sidebar item takes no height or width of its own, so its measures are zeroed and it is
      // not measured.
      store_.SetItemHeight(0);
      store_.SetItemWidth(0);
      store_.SetIcon(0);
      store_.SetStatus(status | StatusSidebar);
      NoteSidebarItem(item.id);
      return true;
    }
    if (HasTabPlus(caption)) tabPlus_ = true;
    const MenuItemMarkup markup =
        ParseMenuItemCaption(caption, store_.TotalIcons(), item.separator);
    const bool separator = markup.kind == MenuItemKind::Separator;
    if (markup.raised) status |= StatusRaised;
    if (markup.checkState == IconCheckState::Checked) status += StatusIconChecked;
    if (markup.checkState == IconCheckState::Unchecked) status += StatusIconUnchecked;
    if (separator) status += StatusSeparator;
    store_.SetCaption(markup.caption);
    store_.SetIcon(separator ? 0 : markup.icon);
    store_.SetHelpTip(markup.tip);
    store_.SetStatus(status);
    // Separators never widen the icon column, even when their mark-up names an icon.
    if (!separator && markup.icon != 0) hasIcon_ = true;
    Measure(markup);
    return separator;
  }

  // A titled separator is measured in the title font and 10 wider; the shortcut in the menu
  // font it is drawn in.
  void Measure(const MenuItemMarkup& item) {
    const bool separator = item.kind == MenuItemKind::Separator;
    const bool titled = separator && item.titled;
    const TextExtent text =
        measurer_.MenuText(titled ? MenuFontKind::Title : MenuFontKind::Menu, item.text);
    const int32_t width = text.width + (titled ? TitleMargin : 0);
    widestText_ = std::max(widestText_, width);
    // Example: a text 8 high gives max(8, 10) + 6 = 16; a titled separator whose text is 14 high
    // gives 20; a plain separator is 6.
    const int32_t height = !separator ? std::max(text.height, SmallestTextHeight) + ItemPadding
                           : titled   ? text.height + ItemPadding
                                      : SeparatorHeight;
    store_.SetItemHeight(height);
    height_ += height;
    if (separator || item.shortcut.empty()) {
      store_.SetHotKeyPos(0);
      store_.SetItemWidth(PackHalves(width, 0));
      return;
    }
    // The hot-key position is the byte count of the text plus one, and is set only for items with
    // a shortcut.
    store_.SetHotKeyPos(static_cast<int32_t>(item.text.size()) + 1);
    const int32_t shortcut =
        measurer_.MenuText(MenuFontKind::Menu, TrimBlanks(item.shortcut)).width;
    widestShortcut_ = std::max(widestShortcut_, shortcut);
    store_.SetItemWidth(PackHalves(width, shortcut));
  }

  MenuStore& store_;
  const MenuHandle popup_;
  TextMeasurer& measurer_;
  MenuHost* const owner_;
  // Running maxima and sums over the items read so far; FinishPanel turns them into the panel
  // values.
  int32_t widestText_ = 0;
  int32_t widestShortcut_ = 0;
  int32_t height_ = 0;
  int32_t sidebarWidth_ = 0;
  bool hasIcon_ = false;
  bool defaultSeen_ = false;
  bool tabPlus_ = false;
  bool sidebarRebuild_ = false;
  bool sidebarSeen_ = false;
  int32_t sidebarItemId_ = 0;
  std::string sidebarCaption_;
};

}  // namespace

PreparationResult PreparePopupMenu(MenuStore& store, MenuHandle popup, PopupItems& items,
                                   TextMeasurer& measurer, MenuHost* owner, int32_t widthTerm) {
  PreparationResult result;
  Preparation preparation(store, popup, measurer, owner);
  try {
    const int32_t count = items.Count();
    for (int32_t position = 0; position < count; ++position) {
      const PopupItem item = items.At(position);
      // The end marker returns at once: no panel is stored and complete stays false.
      if (item.id == EndOfItemsId) return result;
      if (item.id > LargestCachedItemId) result.doNotCache = true;
      // The store's answer selects the item's record and tells whether it is new, which decides
      // between reuse and parsing.
      const bool isNew = store.SetMenuID(item.id, popup, false, true);
      // ReadItem's answer, true for separators and sidebar items, is passed to SetOwnerDrawn for
      // this position.
      items.SetOwnerDrawn(position, preparation.ReadItem(item, isNew));
    }
    // An empty popup stores no panel but still counts as complete.
    if (count > 0) preparation.FinishPanel(widthTerm);
  } catch (const MenuStoreError&) {
    return result;
  }
  result.complete = true;
  return result;
}

int32_t CheckOsVersion(std::string_view version, int32_t current) {
  struct KnownVersion {
    std::string_view version;
    int32_t widthTerm;
  };
  static constexpr KnownVersion KnownVersions[] = {
      {"1.4.10", 32}, {"1.4.90", 32}, {"2.4.0", 0}, {"2.5.0", 0}, {"2.5.1", 0},
  };
  // Versions are matched whole, ignoring case; an unknown version keeps the caller's current term.
  for (const KnownVersion& entry : KnownVersions) {
    if (EqualNoCase(version, entry.version)) return entry.widthTerm;
  }
  return current;
}

}  // namespace kestrelon::ui
