// Attaching the menu engine to a window: from SubclassMenus until UnsubclassMenus, the window's
// menus made as OwnerDrawnMenu are prepared, measured and drawn by the engine; before and
// after, they keep the base style's look. The window's image list supplies the icons, and its
// controls answer the sidebar's look-ups by name (menu actions and picture labels, found with
// findChild).
#ifndef KESTRELON_UI_MENU_MENU_ATTACHMENT_H
#define KESTRELON_UI_MENU_MENU_ATTACHMENT_H

#include <QIcon>
#include <QPixmap>
#include <QWidget>
#include <vector>

#include "menu_store.h"

namespace kestrelon::ui {

// The host's image list: icons numbered from 1. A picture without transparency counts as a
// bitmap, whose top-left colour the drawing leaves out.
class MenuIconList : public MenuImages {
 public:
  explicit MenuIconList(std::vector<QIcon> icons);
  int32_t Count() const override { return static_cast<int32_t>(icons_.size()); }
  PictureKind Kind(int32_t index) const override;
  QPixmap Pixmap(int32_t index) const;  // 16 x 16; null outside 1..Count
  const std::vector<QIcon>& Icons() const { return icons_; }

 private:
  std::vector<QIcon> icons_;
};

// `images` must outlive the attachment.
void SubclassMenus(QWidget& window, const MenuIconList* images);
void UnsubclassMenus(QWidget& window);

// The engine's handle of a window, 0 before its first SubclassMenus.
MenuHandle WindowHandle(const QWidget& window);

// The picture a picture sidebar of `window` shows under `handle`.
QPixmap SidebarPixmap(MenuHandle window, int32_t handle);

}  // namespace kestrelon::ui

#endif
