/*
 * Attaches the menu engine to Qt menus. OwnerDrawnMenu forwards aboutToShow and aboutToHide to the
 * engine's menu loop and popup preparation, handing it the visible actions through MenuActions and
 * a text measurer in the menu's fonts. The shared MenuEngineStyle asks the menu for the size of
 * the action recorded by initStyleOption, and drops the margins of menus the engine holds a panel
 * for. paintEvent reads each action's record from the store through SetMenuID and draws it with
 * MenuPainter, leaving QMenu to paint when nothing is known or a guarded call fails.
 */
#include "owner_drawn_menu.h"

#include <qdrawutil.h>

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include "menu_attachment.h"
#include "menu_engine.h"
#include "menu_fonts.h"
#include "menu_painter.h"
#include "platform/boundary_guard.h"
#include "ui/meter/ole_color.h"

namespace kestrelon::ui {

namespace {

// The item id is stored on the QAction itself, so an action keeps its id across every show of the
// menu.
constexpr char ItemIdProperty[] = "kestrelonMenuItemId";
// The menu window gives every owner-drawn item room for a check mark beyond the width the
// engine reports, as the panel arithmetic expects.
constexpr int CheckMarkRoom = 12;
// Its border: a raised two-pixel panel and one pixel of menu colour inside it.
constexpr int MenuBorder = 3;

// Preparation, measuring and painting all use this list, so hidden actions never take a position.
std::vector<QAction*> VisibleActions(const QMenu& menu) {
  std::vector<QAction*> visible;
  for (QAction* action : menu.actions()) {
    if (action->isVisible()) visible.push_back(action);
  }
  return visible;
}

// QMenu widens every item by the widest text after a TAB; what the engine reports already
// holds the shortcut column, so that much is taken off again.
int QtShortcutColumn(const QMenu& menu) {
  // With shortcuts of 40 and 78 pixels after their TABs, this answers 78.
  int widest = 0;
  for (QAction* action : VisibleActions(menu)) {
    if (action->isSeparator()) continue;
    const QString text = action->text();
    if (const qsizetype tab = text.indexOf('\t'); tab >= 0)
      widest = std::max(widest, menu.fontMetrics().horizontalAdvance(text.mid(tab + 1)));
  }
  return widest;
}

// The items of a menu as preparation reads them.
class MenuActions : public PopupItems {
 public:
  // Takes a snapshot of the visible actions; positions index this snapshot, and at() throws
  // std::out_of_range for a position outside it.
  explicit MenuActions(OwnerDrawnMenu& menu) : menu_(menu), actions_(VisibleActions(menu)) {}
  int32_t Count() const override { return static_cast<int32_t>(actions_.size()); }
  PopupItem At(int32_t position) const override {
    QAction& action = *actions_.at(std::size_t(position));
    return {menu_.ItemId(action), action.text().toStdString(), action.isSeparator()};
  }
  // Only ever turns an action into a separator; asking for a non-separator leaves the action
  // unchanged, since the painting is the menu's own.
  void SetOwnerDrawn(int32_t position, bool separator) override {
    QAction& action = *actions_.at(std::size_t(position));
    if (separator && !action.isSeparator()) action.setSeparator(true);
  }

 private:
  OwnerDrawnMenu& menu_;
  std::vector<QAction*> actions_;
};

MenuFonts FontsOf(const QWidget& menu) {
  return MenuFonts::From(menu.font(), TwipsPerPixelY(menu));
}

}  // namespace

// Measures the items of prepared owner-drawn menus and takes away their margins; everything
// else is the base style's.
class MenuEngineStyle : public QProxyStyle {
 public:
  // The base is a fresh instance of the application style, made by that style's name.
  MenuEngineStyle() : QProxyStyle(QApplication::style()->name()) {}

  // One style is shared by all menus and parented to qApp; the QPointer becomes null if it is
  // deleted, and a new one is made on the next call.
  static MenuEngineStyle* Instance() {
    static QPointer<MenuEngineStyle> style;
    if (!style) {
      style = new MenuEngineStyle();
      style->setParent(qApp);
    }
    return style;
  }

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    if (type == CT_MenuItem) {
      if (const auto* menu = qobject_cast<const OwnerDrawnMenu*>(widget)) {
        if (auto measured = menu->MeasureStyledItem()) return *measured;
      }
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
  }

  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    if (metric == PM_MenuHMargin || metric == PM_MenuVMargin || metric == PM_MenuPanelWidth) {
      const auto* menu = qobject_cast<const OwnerDrawnMenu*>(widget);
      // Guarded answers false on an exception, so a failing lookup keeps the base style's margins.
      if (menu && Guarded("OwnerDrawnMenu::pixelMetric", false, [&] { return menu->OwnerDrawn(); }))
        return metric == PM_MenuPanelWidth ? MenuBorder : 0;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

// Every menu gets a fresh handle from NewMenuHandle, and its panel in the store is keyed by that
// handle.
OwnerDrawnMenu::OwnerDrawnMenu(QWidget* parent) : QMenu(parent), handle_(NewMenuHandle()) {
  setStyle(MenuEngineStyle::Instance());
  setSeparatorsCollapsible(false);  // the sidebar and the titled separators stand first
  connect(this, &QMenu::aboutToShow, this,
          GuardedSlot("OwnerDrawnMenu::OnAboutToShow", this, &OwnerDrawnMenu::OnAboutToShow));
  connect(this, &QMenu::aboutToHide, this,
          GuardedSlot("OwnerDrawnMenu::OnAboutToHide", this, &OwnerDrawnMenu::OnAboutToHide));
}

OwnerDrawnMenu::~OwnerDrawnMenu() {
  // Handles are never reused, but the records of a menu that has gone must not linger.
  Guarded("OwnerDrawnMenu::~OwnerDrawnMenu",
          [this] { MenuEngine::Process().PopupDestroyed(handle_); });
}

// A menu without a parent widget also counts as root.
bool OwnerDrawnMenu::IsRoot() const { return !qobject_cast<OwnerDrawnMenu*>(parentWidget()); }

// Walks up through the submenus to the window that holds the root menu.
MenuHandle OwnerDrawnMenu::ServingWindow() const {
  QWidget* parent = parentWidget();
  if (!parent) return 0;
  if (const auto* menu = qobject_cast<OwnerDrawnMenu*>(parent)) return menu->ServingWindow();
  return WindowHandle(*parent);
}

// nextItemId_ is counted per menu; ids from different menus cannot clash because the store keys
// records by id and popup handle together. toInt sets known to false when the property is unset.
int32_t OwnerDrawnMenu::ItemId(QAction& action) {
  bool known = false;
  const int32_t id = action.property(ItemIdProperty).toInt(&known);
  if (known) return id;
  action.setProperty(ItemIdProperty, nextItemId_);
  return nextItemId_++;
}

bool OwnerDrawnMenu::OwnerDrawn() const {
  const MenuStore* store = MenuEngine::Process().ItemStore(ServingWindow());
  return store && store->FindPanel(handle_) != 0;
}

// For the root, a loop left open is ended first, then the loop is entered and InitMenu runs before
// this popup's InitMenuPopup. RelayOut runs even for an unattached window.
void OwnerDrawnMenu::OnAboutToShow() {
  MenuEngine& engine = MenuEngine::Process();
  const MenuHandle window = ServingWindow();
  if (engine.IsAttached(window)) {
    if (IsRoot()) {
      if (engine.InMenuLoop()) engine.ExitMenuLoop(window);  // one that never saw its end
      engine.EnterMenuLoop(window);
      engine.InitMenu(window, handle_);
    }
    MenuActions items(*this);
    QtTextMeasurer measurer(FontsOf(*this), TwipsPerPixelY(*this));
    engine.InitMenuPopup(window, handle_, items, measurer);
  }
  RelayOut();
}

void OwnerDrawnMenu::OnAboutToHide() {
  if (!IsRoot()) return;  // a submenu closing does not end the loop
  MenuEngine::Process().ExitMenuLoop(ServingWindow());
}

// The items' sizes have changed with the preparation: QMenu lays them out again.
void OwnerDrawnMenu::RelayOut() {
  // sendEvent delivers at once, so the sizes are redone before the menu is shown.
  QEvent styleChange(QEvent::StyleChange);
  QCoreApplication::sendEvent(this, &styleChange);
}

void OwnerDrawnMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
  QMenu::initStyleOption(option, action);
  // QMenu makes an action's style option just before asking the style for its size, so
  // sizeFromContents can measure the right action.
  styledAction_ = action;
}

std::optional<QSize> OwnerDrawnMenu::MeasureStyledItem() const {
  return Guarded("OwnerDrawnMenu::MeasureStyledItem", std::nullopt,
                 [this] { return MeasureItem(styledAction_); });
}

// As a side effect, SetMenuID makes the measured item current in the store. Example: a panel width
// of 196, plus 12, minus a Qt shortcut column of 78, gives 130.
std::optional<QSize> OwnerDrawnMenu::MeasureItem(const QAction* action) const {
  MenuStore* store = MenuEngine::Process().ItemStore(ServingWindow());
  bool known = false;
  const int32_t id = action ? action->property(ItemIdProperty).toInt(&known) : 0;
  if (!store || !known || !store->SetMenuID(id, handle_, false, false)) return std::nullopt;
  const int width = store->PanelWidth() + CheckMarkRoom - QtShortcutColumn(*this);
  return QSize(std::max(width, 0), store->ItemHeight());
}

void OwnerDrawnMenu::paintEvent(QPaintEvent* event) {
  // A failure part-way leaves the base style to paint the whole menu again.
  if (Guarded("OwnerDrawnMenu::paintEvent", false, [&] { return PaintOwnerDrawn(*event); })) return;
  QMenu::paintEvent(event);
}

// Returns false before anything is painted when the engine has no panel or no known item, so QMenu
// paints the whole menu.
bool OwnerDrawnMenu::PaintOwnerDrawn(const QPaintEvent& event) {
  const MenuHandle window = ServingWindow();
  MenuStore* store = MenuEngine::Process().ItemStore(window);
  if (!store || store->FindPanel(handle_) == 0) return false;

  // The panel is read through the first known item; the items start at the content's origin.
  std::optional<PanelValues> panel;
  std::string sidebarText;
  QPoint origin;
  bool originFound = false;
  const std::vector<QAction*> actions = VisibleActions(*this);
  for (QAction* action : actions) {
    const QRect rect = actionGeometry(action);
    // The first non-empty action's top-left corner is the content origin, where the sidebar is
    // placed.
    if (!originFound && !rect.isEmpty()) {
      origin = rect.topLeft();
      originFound = true;
    }
    if (!panel && store->SetMenuID(ItemId(*action), handle_, false, false))
      panel = store->GetPanelInformation(sidebarText);
  }
  if (!panel) return false;

  QPainter painter(this);
  painter.setClipRegion(event.region());
  const QPalette palette = this->palette();
  painter.fillRect(rect(), SystemQColor(SystemColorIndex::Menu, palette));
  const MenuFonts fonts = FontsOf(*this);
  MenuPainter menuPainter(painter, palette, fonts);
  const PanelGeometry geometry = GeometryOf(*panel);
  // Without a MenuIconList behind the image list, items are drawn without icons.
  const auto* images = dynamic_cast<const MenuIconList*>(store->ImageList());
  for (QAction* action : actions) {
    const QRect rect = actionGeometry(action);
    // Skips items outside the area being repainted.
    if (rect.isEmpty() || !event.rect().intersects(rect)) continue;
    // Items the engine never prepared are drawn by the base style in place.
    if (!store->SetMenuID(ItemId(*action), handle_, false, false)) {
      QStyleOptionMenuItem option;
      initStyleOption(&option, action);
      option.rect = rect;
      style()->drawControl(QStyle::CE_MenuItem, &option, &painter, this);
      continue;
    }
    const ItemRecord& item = store->CurrentItem();
    // The sidebar's item is drawn once, as the sidebar after the loop.
    if (item.status & StatusSidebar) continue;
    const ItemState state{activeAction() == action, !action->isEnabled(), action->isChecked(),
                          action->menu() != nullptr};
    std::optional<ItemIcon> icon;
    if (images && item.icon > 0 && store->TotalIcons() > 0) {
      const IconData iconData = store->GetIconData(item.icon);
      icon = ItemIcon{images->Pixmap(item.icon), iconData.kind, iconData.checkState};
    }
    menuPainter.DrawItem(item, geometry, rect, state, icon ? &*icon : nullptr);
  }
  if (panel->sidebarItem != 0 && originFound) {
    const QPixmap picture = SidebarPixmap(window, panel->sidebarItem);
    painter.save();
    // The sidebar is drawn in coordinates that start at the content origin.
    painter.translate(origin);
    menuPainter.DrawSidebar(*panel, sidebarText, picture.isNull() ? nullptr : &picture);
    painter.restore();
  }
  // The raised two-pixel frame goes on last, over the fill; with one pixel of menu colour inside
  // it, it makes the MenuBorder of 3.
  qDrawWinPanel(&painter, rect(), palette, false);
  return true;
}

}  // namespace kestrelon::ui
