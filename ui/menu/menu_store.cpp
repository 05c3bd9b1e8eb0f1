/*
 * Keeps the menu engine's item and panel records in two vectors numbered from 1, with itemIndex_
 * (keyed by item id and popup) and panelIndex_ (keyed by popup) mapping to those numbers, and 0
 * meaning absent. SetMenuID selects currentItem_ and currentPanel_; the item and panel accessors
 * then read or write those records, and the item ones throw through Item() when nothing is
 * selected. PurgeObsoleteMenus erases a popup's records, rebuilds both indexes with Reindex and
 * moves the current numbers along.
 */
#include "menu_store.h"

#include <algorithm>
#include <limits>

#include "caption_markup.h"

namespace kestrelon::ui {

namespace {

// GetPanelInformation gives the popup's width this much wider than it was stored.
constexpr int32_t ReportedWidthExtra = 16;

// Throws rather than truncating: SetItemHeight(40000) throws "ItemHeight out of range: 40000",
// since 40000 is above 32767.
int16_t CheckedInt16(int32_t value, const char* field) {
  if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
    throw MenuStoreError(std::string(field) + " out of range: " + std::to_string(value));
  return static_cast<int16_t>(value);
}

}  // namespace

// Example: low 120 and high 35 give 120 | (35 << 16) = 2293880. A high half above 0x7FFF makes the
// result negative, which HighHalf still reads back correctly because it masks after the shift.
int32_t PackHalves(int32_t low, int32_t high) {
  if (low < 0 || low > HalfMask || high < 0 || high > HalfMask)
    throw MenuStoreError("value does not fit a 16-bit half");
  return static_cast<int32_t>(static_cast<uint32_t>(low) |
                              (static_cast<uint32_t>(high) << HalfBits));
}

// Forwards to the const overload so the bounds check lives in one place; the const_cast is sound
// because this overload is only reached on a non-const store.
ItemRecord& MenuStore::Item() {
  return const_cast<ItemRecord&>(static_cast<const MenuStore&>(*this).Item());
}

const ItemRecord& MenuStore::Item() const {
  // currentItem_ is a 1-based record number, so record n lives at items_[n - 1]; 0 means none is
  // selected.
  if (currentItem_ < 1 || currentItem_ > MenuIDcount()) throw MenuStoreError("no current item");
  return items_[static_cast<std::size_t>(currentItem_ - 1)];
}

PanelRecord& MenuStore::Panel() {
  return const_cast<PanelRecord&>(static_cast<const MenuStore&>(*this).Panel());
}

const PanelRecord& MenuStore::Panel() const {
  if (currentPanel_ < 1 || currentPanel_ > PanelIDcount()) throw MenuStoreError("no current panel");
  return panels_[static_cast<std::size_t>(currentPanel_ - 1)];
}

int32_t MenuStore::Icon() const { return Item().icon; }
void MenuStore::SetIcon(int32_t icon) { Item().icon = icon; }
int32_t MenuStore::ItemHeight() const { return Item().itemHeight; }
void MenuStore::SetItemHeight(int32_t height) {
  // Narrows to the int16_t field only after the range check.
  Item().itemHeight = CheckedInt16(height, "ItemHeight");
}
void MenuStore::SetHelpTip(std::string tip) { Item().helpTip = std::move(tip); }
int32_t MenuStore::ItemWidth() const { return Item().itemWidth; }
void MenuStore::SetItemWidth(int32_t width) { Item().itemWidth = width; }
void MenuStore::SetHotKeyPos(int32_t position) {
  Item().hotKeyPos = CheckedInt16(position, "HotKeyPos");
}
int32_t MenuStore::Status() const { return Item().status; }
void MenuStore::SetStatus(int32_t status) {
  // Status is a uint8_t bit set of the Status* constants, so only 0..255 is accepted.
  if (status < 0 || status > std::numeric_limits<uint8_t>::max())
    throw MenuStoreError("Status out of range: " + std::to_string(status));
  Item().status = static_cast<uint8_t>(status);
}
const std::string& MenuStore::Caption() const { return Item().caption; }
void MenuStore::SetCaption(std::string caption) { Item().caption = std::move(caption); }
const std::string& MenuStore::OriginalCaption() const { return Item().originalCaption; }
void MenuStore::SetOriginalCaption(std::string caption) {
  Item().originalCaption = std::move(caption);
}
const ItemRecord& MenuStore::CurrentItem() const { return Item(); }

bool MenuStore::SideBarIsText() const {
  // Answers false rather than throwing, so callers may ask before any panel is selected.
  if (currentPanel_ < 1 || currentPanel_ > PanelIDcount()) return false;
  return (Panel().values.sidebarFlags & SidebarIsText) != 0;
}
int32_t MenuStore::SideBarItem() const { return Panel().values.sidebarItem; }
int32_t MenuStore::SideBarWidth() const { return Panel().values.sidebarWidth; }
int32_t MenuStore::PanelWidth() const { return Panel().values.width; }
int32_t MenuStore::PanelHeight() const {
  if (currentPanel_ < 1 || currentPanel_ > PanelIDcount()) return 0;
  return Panel().values.height;
}

// A new menu's ordinal is the map's size plus one, so A then B get 1 and 2; try_emplace leaves a
// menu registered again with its first ordinal.
int32_t MenuStore::GetSetMDIchildSysMenu(MenuHandle menu, bool set) {
  if (set) {
    systemMenus_.try_emplace(menu, static_cast<int32_t>(systemMenus_.size()) + 1);
    return 0;
  }
  auto found = systemMenus_.find(menu);
  return found == systemMenus_.end() ? 0 : found->second;
}

void MenuStore::UpdatePanelID(const PanelValues& values, std::string_view sidebarText,
                              bool fullUpdate) {
  // Without a current panel the update is silently dropped.
  if (currentPanel_ < 1 || currentPanel_ > PanelIDcount()) return;
  PanelValues& panel = Panel().values;
  panel.width = values.width;
  panel.height = values.height;
  panel.hotKeyEdge = values.hotKeyEdge;
  panel.iconColumn = values.iconColumn;
  // A partial update keeps the stored sidebar values and sidebar text.
  if (!fullUpdate) return;
  panel.sidebarWidth = values.sidebarWidth;
  panel.sidebarExtent = values.sidebarExtent;
  panel.backColor = values.backColor;
  panel.textColor = values.textColor;
  // For example, 0x10004 is stored as 4.
  panel.sidebarFlags = values.sidebarFlags & HalfMask;  // a 16-bit field
  panel.sidebarItem = values.sidebarItem;
  panel.sidebarFont = values.sidebarFont;
  Panel().sidebarText = std::string(sidebarText);
}

// Finds the panel through the current item's popup rather than currentPanel_. sidebarText is
// cleared first, so every early return leaves it empty.
PanelValues MenuStore::GetPanelInformation(std::string& sidebarText) const {
  sidebarText.clear();
  if (currentItem_ < 1 || currentItem_ > MenuIDcount()) return {};
  const int32_t number = FindPanel(Item().popup);
  if (number == 0) return {};
  const PanelRecord& panel = panels_[static_cast<std::size_t>(number - 1)];
  PanelValues values = panel.values;
  // A stored width of 180 is reported as 196.
  values.width += ReportedWidthExtra;
  values.longestLine = 0;
  sidebarText = panel.sidebarText;
  return values;
}

// Answers: found without alwaysCreate gives true; found with alwaysCreate gives false (not new);
// missing with alwaysCreate creates the record and gives true; missing without it gives false.
bool MenuStore::SetMenuID(int32_t id, MenuHandle popup, bool byPosition, bool alwaysCreate) {
  bool found = false;
  if (byPosition) {
    found = id >= 1 && id <= MenuIDcount();
    if (found) currentItem_ = id;
  } else if (int32_t number = FindItem(id, popup); number != 0) {
    found = true;
    currentItem_ = number;
  }
  bool result = found ? !alwaysCreate : false;
  if (!found && alwaysCreate) {
    ItemRecord record;
    record.id = id;
    record.popup = popup;
    items_.push_back(std::move(record));
    currentItem_ = MenuIDcount();
    // Appending shifts no other number, so the new entry is added directly instead of calling
    // Reindex.
    itemIndex_[{id, popup}] = currentItem_;
    // A popup's panel is made only once, with its first item.
    if (FindPanel(popup) == 0) {
      panels_.push_back(PanelRecord{popup, {}, {}});
      panelIndex_[popup] = PanelIDcount();
    }
    result = true;
  }
  // The popup's panel is selected whenever it exists, even when the item was not found, so the
  // current panel can change while the current item stays.
  if (int32_t panel = FindPanel(popup); panel != 0) currentPanel_ = panel;
  return result;
}

// Without an image list the defaults come back, image 0; otherwise Item() throws when no item is
// selected.
IconData MenuStore::GetIconData(int32_t iconIndex) const {
  IconData data;
  if (!images_) return data;
  data.image = iconIndex;
  data.kind = images_->Kind(iconIndex);
  const uint8_t status = Item().status;
  // The checked bit wins: status 12 has both bits and gives Checked.
  const IconCheckState state = (status & StatusIconChecked)     ? IconCheckState::Checked
                               : (status & StatusIconUnchecked) ? IconCheckState::Unchecked
                                                                : IconCheckState::None;
  data.checkState = static_cast<int32_t>(state);
  return data;
}

MenuHandle MenuStore::GetPanelID(int32_t panel) const {
  if (panel < 1 || panel > PanelIDcount()) return 0;
  return panels_[static_cast<std::size_t>(panel - 1)].popup;
}

int32_t MenuStore::FindItem(int32_t id, MenuHandle popup) const {
  auto found = itemIndex_.find({id, popup});
  return found == itemIndex_.end() ? 0 : found->second;
}

int32_t MenuStore::FindPanel(MenuHandle popup) const {
  auto found = panelIndex_.find(popup);
  return found == panelIndex_.end() ? 0 : found->second;
}

// The current record's id and popup are captured before erasing, because erasing shifts the
// numbers. With items 1 (popup A), 2 and 3 (popup B), current 3, purging A makes the current item
// 2.
void MenuStore::PurgeObsoleteMenus(MenuHandle popup) {
  // The current item and panel follow their records to their new numbers, or are cleared.
  const int32_t currentId = currentItem_ > 0 ? items_[std::size_t(currentItem_ - 1)].id : 0;
  const MenuHandle currentItemPopup =
      currentItem_ > 0 ? items_[std::size_t(currentItem_ - 1)].popup : 0;
  const MenuHandle currentPanelPopup = GetPanelID(currentPanel_);
  std::erase_if(items_, [popup](const ItemRecord& item) { return item.popup == popup; });
  std::erase_if(panels_, [popup](const PanelRecord& panel) { return panel.popup == popup; });
  systemMenus_.erase(popup);
  Reindex();
  // A current item of the purged popup is cleared to 0.
  currentItem_ = currentItemPopup == popup ? 0 : FindItem(currentId, currentItemPopup);
  currentPanel_ = currentPanelPopup == popup ? 0 : FindPanel(currentPanelPopup);
}

// Numbers follow vector order after the erase, starting again from 1.
void MenuStore::Reindex() {
  itemIndex_.clear();
  for (std::size_t i = 0; i < items_.size(); ++i)
    itemIndex_[{items_[i].id, items_[i].popup}] = static_cast<int32_t>(i + 1);
  panelIndex_.clear();
  for (std::size_t i = 0; i < panels_.size(); ++i)
    panelIndex_[panels_[i].popup] = static_cast<int32_t>(i + 1);
}

}  // namespace kestrelon::ui
