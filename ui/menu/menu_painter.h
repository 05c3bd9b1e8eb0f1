// The drawing of a prepared popup on a QPainter: every item's background and selection bar,
// its icon (embossed when disabled, framed when hot), check box and check mark, its text with
// the bold default item and the shortcut column, the separators with or without a centred
// title, sunken or raised, and the sidebar band. Lines leave out their end point, as the
// platform's lines do, so the pixel arithmetic of the panel holds. Coordinates are the panel's:
// x 0 is the items' left edge and y 0 the first item's top.
#ifndef KESTRELON_UI_MENU_MENU_PAINTER_H
#define KESTRELON_UI_MENU_MENU_PAINTER_H

#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>

#include "menu_fonts.h"
#include "menu_store.h"
#include "ui/meter/system_color.h"

namespace kestrelon::ui {

// Where a popup's columns stand, from its panel.
struct PanelGeometry {
  int32_t iconColumn = 0;   // the panel's icon column and 5: 18, or 28 with icons
  int32_t sidebarEdge = 0;  // the sidebar width and 3, or 0 without a sidebar
  int32_t textX = 0;        // where item text begins
  int32_t hotKeyEdge = 0;   // where the shortcut column begins, counted from textX
};
PanelGeometry GeometryOf(const PanelValues& panel);

struct ItemState {
  bool selected = false;
  bool disabled = false;
  bool checked = false;  // the menu item's own check mark
  bool hasSubmenu = false;
};

struct ItemIcon {
  QPixmap pixmap;
  PictureKind kind = PictureKind::Icon;
  int32_t checkState = 0;  // 2: a bitmap drawn without its transparent colour
};

class MenuPainter {
 public:
  MenuPainter(QPainter& painter, const QPalette& palette, const MenuFonts& fonts)
      : painter_(painter), palette_(palette), fonts_(fonts) {}

  // One item in `rect`; `icon` is null when the item shows none.
  void DrawItem(const ItemRecord& item, const PanelGeometry& geometry, const QRect& rect,
                ItemState state, const ItemIcon* icon);

  // The sidebar band at the painter's origin, as high as the panel.
  void DrawSidebar(const PanelValues& panel, const std::string& text, const QPixmap* picture);

 private:
  // A rectangle as the platform gives one: right and bottom are just outside it.
  struct Box {
    int32_t left, top, right, bottom;
  };

  QColor Color(SystemColorIndex index) const;
  void DrawOrdinaryItem(const ItemRecord& item, const PanelGeometry& geometry, const Box& box,
                        ItemState state, const ItemIcon* icon);
  void DrawSeparator(const ItemRecord& item, const PanelGeometry& geometry, const Box& box,
                     bool checked);
  // A polyline without its end point, one pixel wide; its segments run straight across or down.
  void Plot(const QColor& color, std::initializer_list<QPoint> points);
  void Plot(const QColor& color, std::span<const QPoint> points);
  void DrawRect(const Box& box, const QColor& pen, const QColor& brush);
  std::pair<int32_t, int32_t> DrawItemText(int32_t x, int32_t y, const Box& box,
                                           const std::string& text, const std::string& shortcut,
                                           int32_t edge, const QColor& color, bool centred,
                                           int32_t offset);
  void Draw3DLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool visible, bool sunken,
                  bool lineOnly);
  void DrawEtchedLine(int32_t from, int32_t to, int32_t y, bool sunken);
  void DrawCheckMark(const Box& box, const QColor& color, int32_t x);
  void DrawItemIcon(const ItemIcon& icon, QPoint at, bool disabled);
  void DrawSubmenuArrow(const Box& box, const QColor& color);

  QPainter& painter_;
  const QPalette& palette_;
  const MenuFonts& fonts_;
};

}  // namespace kestrelon::ui

#endif
