// OwnerDrawnMenu: a QMenu whose items the menu engine prepares, measures and draws. The items'
// texts are their captions in the menu mark-up. The menu loop maps onto Qt thus:
//
//   loop start (enter menu loop, init menu)   aboutToShow of the root menu
//   a popup about to open (init popup)        aboutToShow of that menu or submenu
//   measuring an item                         the menu style's size from contents
//   drawing an item                           this menu's paint
//   loop end (exit menu loop)                 aboutToHide of the root menu only
//
// Qt repaints a whole menu at once, so every paint draws every item, its icon and the sidebar.
// Whatever the engine does not know (an unattached window, an item it never prepared, a
// failure) is measured and drawn by the base style; no exception leaves a Qt handler.
#ifndef KESTRELON_UI_MENU_OWNER_DRAWN_MENU_H
#define KESTRELON_UI_MENU_OWNER_DRAWN_MENU_H

#include <QMenu>
#include <optional>

#include "menu_store.h"

namespace kestrelon::ui {

class OwnerDrawnMenu : public QMenu {
  Q_OBJECT

 public:
  // A menu of `parent`: a window attached with SubclassMenus, or the owner-drawn menu that
  // holds this one as a submenu.
  explicit OwnerDrawnMenu(QWidget* parent);
  ~OwnerDrawnMenu() override;

  MenuHandle Handle() const { return handle_; }
  // The window whose menus these are, 0 when there is none.
  MenuHandle ServingWindow() const;
  // The engine's identifier of an item of this menu, given on first sight.
  int32_t ItemId(QAction& action);
  // Whether the engine holds a panel for this menu: it then sizes and draws the items.
  bool OwnerDrawn() const;

 protected:
  void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class MenuEngineStyle;

  bool IsRoot() const;
  void OnAboutToShow();
  void OnAboutToHide();
  std::optional<QSize> MeasureStyledItem() const;
  std::optional<QSize> MeasureItem(const QAction* action) const;
  bool PaintOwnerDrawn(const QPaintEvent& event);
  void RelayOut();

  const MenuHandle handle_;
  int32_t nextItemId_ = 1;
  // The action whose style option was made last: the style measures that one next.
  mutable const QAction* styledAction_ = nullptr;
};

}  // namespace kestrelon::ui

#endif
