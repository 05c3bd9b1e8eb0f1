// The menu engine's item store: one per window whose menus the engine draws, and a short-lived
// one per tracked popup. It keeps a record for every menu item that preparation has read (the
// parsed caption and its measures), a panel for every popup (its width, height, columns and
// sidebar), the system menus that keep the platform's own drawing, and the image list that
// supplies the icons. Plain data: the preparation fills it, the Qt drawing reads it.
//
// Most item members act on the current item and most panel members on the current panel, both
// chosen by SetMenuID. The item members throw MenuStoreError when no item is selected or a value
// does not fit its field; the other members answer 0, false or empty instead.
#ifndef KESTRELON_UI_MENU_MENU_STORE_H
#define KESTRELON_UI_MENU_MENU_STORE_H

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrelon::ui {

// A popup or window as the engine knows it. Handles are handed out once and never reused, so a
// record can never be taken for one of a menu that has gone.
using MenuHandle = uint32_t;

class MenuStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class PictureKind { Bitmap, Icon };

// The host's image list; images are numbered from 1.
class MenuImages {
 public:
  virtual ~MenuImages() = default;
  virtual int32_t Count() const = 0;
  virtual PictureKind Kind(int32_t index) const = 0;
};

// Item Status bits.
inline constexpr uint8_t StatusSeparator = 2;
inline constexpr uint8_t StatusIconChecked = 4;    // icon check state 1 ("|Y")
inline constexpr uint8_t StatusIconUnchecked = 8;  // icon check state 2 ("|N")
inline constexpr uint8_t StatusSidebar = 16;
inline constexpr uint8_t StatusRaised = 32;
inline constexpr uint8_t StatusDefault = 64;

// Sidebar flags of a panel.
inline constexpr int32_t SidebarIsPicture = 2;
inline constexpr int32_t SidebarIsText = 4;
inline constexpr int32_t SidebarPictureIsBitmap = 8;
inline constexpr int32_t SidebarPictureIsIcon = 16;
inline constexpr int32_t SidebarGradientDown = 32;
inline constexpr int32_t SidebarAlignBottom = 64;
inline constexpr int32_t SidebarAlignTop = 128;
inline constexpr int32_t SidebarGradientUp = 256;

// Two 16-bit halves in one 32-bit field (item widths, sidebar extents and picture sizes). A
// half outside 0..HalfMask throws MenuStoreError rather than wrap into its neighbour.
inline constexpr int32_t HalfBits = 16;
inline constexpr int32_t HalfMask = 0xFFFF;
int32_t PackHalves(int32_t low, int32_t high);
inline int32_t LowHalf(int32_t packed) { return packed & HalfMask; }
inline int32_t HighHalf(int32_t packed) { return (packed >> HalfBits) & HalfMask; }

// A popup's icon column, as preparation measures it.
inline constexpr int32_t IconColumnWithIcons = 23;
inline constexpr int32_t IconColumnWithoutIcons = 13;
// The menu icons are drawn this many pixels square.
inline constexpr int32_t MenuIconSize = 16;

// The rotated font of a text sidebar, by description; the drawing makes the font from it.
struct SidebarFont {
  std::string face;
  int32_t pixelHeight = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool operator==(const SidebarFont&) const = default;
};

// A popup's measures as preparation hands them over and GetPanelInformation gives them back.
struct PanelValues {
  int32_t width = 0;          // every item reports this width
  int32_t height = 0;         // sum of the item heights
  int32_t hotKeyEdge = 0;     // x offset where the shortcut column begins
  int32_t iconColumn = 0;     // IconColumnWithoutIcons, or IconColumnWithIcons
  int32_t sidebarWidth = 0;   // 0 for none
  int32_t sidebarExtent = 0;  // text: thickness low, longest line high; picture: x and y offset
  uint32_t backColor = 0;     // sidebar background
  uint32_t textColor = 0;     // text colour, or a picture's width low and height high
  int32_t longestLine = 0;    // while building only; never stored
  int32_t sidebarFlags = 0;
  int32_t sidebarItem = 0;  // 0 without a sidebar; a picture sidebar's picture handle
  SidebarFont sidebarFont;  // a text sidebar's font
};

struct ItemRecord {
  int16_t itemHeight = 0;
  int32_t itemWidth = 0;  // display text's width low, shortcut's width high
  int32_t icon = 0;       // 1-based image, 0 for none
  int16_t hotKeyPos = 0;  // 1-based position in caption of the blank before the shortcut
  uint8_t status = 0;
  std::string caption;  // display text and shortcut as drawn
  std::string originalCaption;
  std::string helpTip;
  MenuHandle popup = 0;
  int32_t id = 0;
};

struct PanelRecord {
  MenuHandle popup = 0;
  PanelValues values;
  std::string sidebarText;
};

// What GetIconData tells the drawing about an item's image.
struct IconData {
  int32_t image = 0;  // 0 without an image list
  PictureKind kind = PictureKind::Icon;
  int32_t checkState = 0;  // 1 for "|Y", 2 for "|N"
};

class MenuStore {
 public:
  explicit MenuStore(const MenuImages* images = nullptr) : images_(images) {}

  MenuHandle MainMenuID = 0;  // the window's menu bar, or a tracked popup's own handle
  MenuHandle ParentForm = 0;  // the window whose store holds this window's menus

  const MenuImages* ImageList() const { return images_; }
  int32_t TotalIcons() const { return images_ ? images_->Count() : 0; }

  // The current item's fields.
  int32_t Icon() const;
  void SetIcon(int32_t icon);
  int32_t ItemHeight() const;
  void SetItemHeight(int32_t height);  // -32768..32767
  void SetHelpTip(std::string tip);    // kept only
  int32_t ItemWidth() const;
  void SetItemWidth(int32_t width);
  void SetHotKeyPos(int32_t position);  // -32768..32767
  int32_t Status() const;
  void SetStatus(int32_t status);  // 0..255
  const std::string& Caption() const;
  void SetCaption(std::string caption);
  const std::string& OriginalCaption() const;
  void SetOriginalCaption(std::string caption);
  const ItemRecord& CurrentItem() const;

  // The current panel's fields; without a current panel these throw, but SideBarIsText and
  // PanelHeight answer false and 0.
  bool SideBarIsText() const;
  int32_t SideBarItem() const;
  int32_t SideBarWidth() const;
  int32_t PanelWidth() const;
  int32_t PanelHeight() const;

  int32_t PanelIDcount() const { return static_cast<int32_t>(panels_.size()); }
  int32_t MenuIDcount() const { return static_cast<int32_t>(items_.size()); }

  // Registers a system menu (set true) and answers 0, or answers the ordinal under which
  // `menu` was registered, 0 when it was not.
  int32_t GetSetMDIchildSysMenu(MenuHandle menu, bool set);

  // Stores width, height, shortcut edge and icon column into the current panel; with
  // `fullUpdate` also the sidebar values and `sidebarText`.
  void UpdatePanelID(const PanelValues& values, std::string_view sidebarText, bool fullUpdate);

  // The panel of the current item's popup, its width reported 16 wider; all 0 and empty
  // without a current item.
  PanelValues GetPanelInformation(std::string& sidebarText) const;

  // Selects the record of item `id` in `popup` (or, by position, record number `id`) and the
  // popup's panel. With `alwaysCreate` a missing record is made, its popup given a panel, and
  // the answer says whether the record is new; without it the answer says whether the record
  // exists. A record that is not there leaves the current item as it was.
  bool SetMenuID(int32_t id, MenuHandle popup, bool byPosition, bool alwaysCreate);

  // The image data of the current item's icon `iconIndex`.
  IconData GetIconData(int32_t iconIndex) const;

  // The popup of panel number `panel` (from 1), or 0.
  MenuHandle GetPanelID(int32_t panel) const;

  // Drops every record and the panel of a popup that no longer exists, and its system-menu
  // entry; the rest are numbered afresh from 1.
  void PurgeObsoleteMenus(MenuHandle popup);

  // Read-only views for the drawing and for checks.
  const std::vector<ItemRecord>& Items() const { return items_; }
  int32_t CurrentItemNumber() const { return currentItem_; }
  int32_t CurrentPanelNumber() const { return currentPanel_; }
  int32_t FindItem(int32_t id, MenuHandle popup) const;  // record number, 0 when absent
  int32_t FindPanel(MenuHandle popup) const;             // panel number, 0 when absent

 private:
  ItemRecord& Item();
  const ItemRecord& Item() const;
  PanelRecord& Panel();
  const PanelRecord& Panel() const;
  void Reindex();

  const MenuImages* images_ = nullptr;
  std::vector<ItemRecord> items_;
  std::vector<PanelRecord> panels_;
  std::map<std::pair<int32_t, MenuHandle>, int32_t> itemIndex_;
  std::map<MenuHandle, int32_t> panelIndex_;
  std::map<MenuHandle, int32_t> systemMenus_;
  int32_t currentItem_ = 0;
  int32_t currentPanel_ = 0;
};

}  // namespace kestrelon::ui

#endif
