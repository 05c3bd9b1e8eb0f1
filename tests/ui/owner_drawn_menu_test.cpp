/*
 * Checks that an OwnerDrawnMenu popup of a window attached with SubclassMenus is measured and
 * painted from the MenuStore that the process-wide MenuEngine keeps for that window, and that a
 * menu of a window never attached keeps the platform's own drawing. The fixture attaches the
 * window with three icons before each test and detaches it afterwards. The tests open a popup,
 * select each item's record with SetMenuID, and compare action geometry and grabbed pixels with
 * the store's values. Hiding the top popup ends the menu loop.
 */
#include "ui/menu/owner_drawn_menu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>

#include "ui/menu/menu_attachment.h"
#include "ui/menu/menu_engine.h"
#include "ui_test_app.h"

namespace kestrelon::ui {
namespace {

using testing::App;

// A text sidebar in caption markup, 16 pixels wide; its BCOLOR is what the pixel checks below read
// back as qRgb(0, 255, 0).
constexpr char Sidebar[] =
    "{SIDEBAR:TEXT|ID:KES_MENU_LEFT|CAPTION:Kestrelon|FSIZE:12|MINFONTSIZE:9|FCOLOR:16777215"
    "|WIDTH:16|BCOLOR:65280|FONT:Tahoma|Bold|Gradient}";

// Builds three solid 16x16 icons, enough for the IMG:1 to IMG:3 references in the tests.
std::vector<QIcon> ColouredIcons() {
  std::vector<QIcon> icons;
  for (QColor color : {Qt::red, Qt::blue, Qt::yellow}) {
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    icons.emplace_back(pixmap);
  }
  return icons;
}

// Members are built in declaration order, so the application exists before the window, and the
// constructor body attaches only once all three exist. The destructor body detaches before the
// members are destroyed, so the window is still alive at that point.
struct Attached : ::testing::Test {
  Attached() { SubclassMenus(window, &images); }
  ~Attached() override { UnsubclassMenus(window); }
  // The engine's store pointer is dereferenced without a check; the tests call this only after a
  // popup of the attached window has opened.
  MenuStore& Store() { return *MenuEngine::Process().ItemStore(WindowHandle(window)); }
  QApplication& app = App();
  QWidget window;
  MenuIconList images{ColouredIcons()};
};

TEST_F(Attached, ThePopupIsMeasuredAndDrawnByTheEngine) {
  auto* menu = new OwnerDrawnMenu(&window);
  menu->addAction(Sidebar);
  menu->addAction("-Scan System");
  menu->addAction("{IMG:1|Default}Default System Scan");
  menu->addAction("{IMG:2}Find\tCtrl+F");
  auto* sound = new OwnerDrawnMenu(menu);
  sound->setTitle("{IMG:3}Sound Configuration");
  sound->addAction("Turn all sounds off");
  menu->addMenu(sound);
  // Opening the popup enters the menu loop, in which the engine prepares the items and the panel.
  menu->popup(QPoint(0, 0));

  ASSERT_TRUE(menu->OwnerDrawn());
  MenuStore& store = Store();
  EXPECT_EQ(store.MainMenuID, menu->Handle());  // the popup's own store, for this loop
  int height = 0;
  for (QAction* action : menu->actions()) {
    // SetMenuID selects the record for this action's item id in this popup and returns false if
    // there is none; ItemHeight and PanelWidth then read that record.
    ASSERT_TRUE(store.SetMenuID(menu->ItemId(*action), menu->Handle(), false, false));
    const QRect geometry = menu->actionGeometry(action);
    EXPECT_EQ(geometry.height(), store.ItemHeight()) << action->text().toStdString();
    if (store.ItemHeight() > 0) {
      // Items of zero height, such as the sidebar record, have no width to compare; every other
      // item is the panel width plus 12.
      EXPECT_EQ(geometry.width(), store.PanelWidth() + 12);
    }
    height += store.ItemHeight();
  }
  EXPECT_EQ(store.PanelHeight(), height);
  // The panel width plus 12 is the item width. The border adds 3 pixels on each side, so 6 in all
  // for both width and height.
  EXPECT_EQ(menu->size(), QSize(store.PanelWidth() + 12 + 6, height + 6));  // a 3-pixel border
  EXPECT_TRUE(menu->actions()[0]->isSeparator());  // the sidebar and the titles cannot be chosen
  EXPECT_TRUE(menu->actions()[1]->isSeparator());
  EXPECT_FALSE(menu->actions()[2]->isSeparator());

  const QImage shot = menu->grab().toImage();
  EXPECT_EQ(shot.pixel(3, 3), qRgb(0, 255, 0));  // the sidebar band inside the border
  // Green at the band's last column and not at the next shows that the band is exactly
  // SideBarWidth pixels wide.
  EXPECT_EQ(shot.pixel(3 + store.SideBarWidth() - 1, 3), qRgb(0, 255, 0));
  EXPECT_NE(shot.pixel(3 + store.SideBarWidth(), 3), qRgb(0, 255, 0));

  // A submenu goes into the same store; closing it does not end the loop.
  sound->popup(QPoint(200, 0));
  // FindPanel returns 0 when the store holds no panel for that handle.
  EXPECT_NE(store.FindPanel(sound->Handle()), 0);
  sound->hide();
  EXPECT_TRUE(MenuEngine::Process().InMenuLoop());
  menu->hide();
  EXPECT_FALSE(MenuEngine::Process().InMenuLoop());
  // Once the loop ends, the menu no longer reports that it is owner-drawn.
  EXPECT_FALSE(menu->OwnerDrawn());
  delete menu;
}

// An item added after the popup opened has no record in the store. The popup still paints, still
// gives the new item a height, and leaves the prepared item's height unchanged.
TEST_F(Attached, AnItemAddedWhileOpenKeepsTheBaseLook) {
  auto* menu = new OwnerDrawnMenu(&window);
  menu->addAction("{IMG:1}Known");
  menu->popup(QPoint(0, 0));
  const int known = menu->actionGeometry(menu->actions()[0]).height();
  QAction* late = menu->addAction("{IMG:2}Late");
  // Lets the open menu handle the added action before it is checked.
  QApplication::processEvents();
  EXPECT_FALSE(Store().SetMenuID(menu->ItemId(*late), menu->Handle(), false, false));
  EXPECT_FALSE(menu->grab().isNull());
  EXPECT_EQ(menu->actionGeometry(menu->actions()[0]).height(), known);
  EXPECT_GT(menu->actionGeometry(late).height(), 0);
  menu->hide();
  delete menu;
}

// No SubclassMenus call: the "-" caption stays an ordinary action, and the engine creates no
// store.
TEST(OwnerDrawnMenu, AMenuOfAWindowNeverAttachedKeepsThePlatformsLook) {
  App();
  QWidget window;
  auto* menu = new OwnerDrawnMenu(&window);
  menu->addAction("-Scan System");
  menu->popup(QPoint(0, 0));
  EXPECT_FALSE(menu->OwnerDrawn());
  EXPECT_FALSE(menu->actions()[0]->isSeparator());
  EXPECT_EQ(MenuEngine::Process().StoreCount(), 0u);
  menu->hide();
  delete menu;
}

}  // namespace
}  // namespace kestrelon::ui
