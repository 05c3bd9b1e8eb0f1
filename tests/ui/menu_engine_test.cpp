/*
 * Tests how MenuEngine attaches windows and where it keeps item records: in a separate store for a
 * tracked popup, for one menu loop only, or in the window's own store for a menu-bar drop-down. It
 * also checks that a popup is prepared once per loop and that destroyed menus take their records
 * along. The fixture attaches one window with a 14-image list and opens popups holding three
 * captions. The call order mirrors a menu loop: EnterMenuLoop, then InitMenu, then InitMenuPopup
 * for each popup shown. FakeMeasurer records every caption measured, so counting its calls shows
 * whether a popup was prepared.
 */
#include "ui/menu/menu_engine.h"

#include <gtest/gtest.h>

#include "menu_fakes.h"

namespace kestrelon::ui {
namespace {

struct EngineFixture : ::testing::Test {
  // Every test starts with the window attached, which gives it one store.
  EngineFixture() { engine.SubclassMenus(window, &images, std::make_unique<testing::FakeHost>()); }
  // A popup opened by the host's popup call, or a drop-down of a menu bar when `bar` is given.
  void OpenLoop(MenuHandle menu, MenuHandle bar = 0) {
    engine.EnterMenuLoop(window);
    // Passing the popup itself rather than a bar makes the loop a tracked popup, with its own
    // store.
    engine.InitMenu(window, bar ? bar : menu);
    Open(menu);
  }
  void Open(MenuHandle menu, bool systemMenu = false) {
    engine.InitMenuPopup(window, menu, items, measurer, systemMenu);
  }
  MenuEngine engine;
  testing::FakeImages images{14};
  const MenuHandle window = NewMenuHandle();
  const MenuHandle popup = NewMenuHandle();
  const MenuHandle submenu = NewMenuHandle();
  testing::FakePopup items{{"{IMG:4|Default}Default System Scan", "-Scan System", "Exit"}};
  testing::FakeMeasurer measurer;
};

// A second attach of an attached window is ignored (the image list stays), while detaching the
// last window and attaching again starts a new store.
TEST_F(EngineFixture, AttachesAWindowOnceAndStartsAfreshAfterTheLast) {
  engine.SubclassMenus(window, nullptr, std::make_unique<testing::FakeHost>());
  EXPECT_EQ(engine.StoreCount(), 1u);
  EXPECT_EQ(engine.StoreAt(window)->ImageList(), &images);
  engine.UnsubclassMenus(window);
  EXPECT_EQ(engine.StoreCount(), 0u);
  EXPECT_FALSE(engine.IsAttached(window));
  EXPECT_EQ(engine.ItemStore(window), nullptr);
  engine.SubclassMenus(window, nullptr, std::make_unique<testing::FakeHost>());
  EXPECT_EQ(engine.StoreAt(window)->ImageList(), nullptr);

  MenuEngine off;
  // With MenuEngineOff set, SubclassMenus attaches nothing.
  off.MenuEngineOff = true;
  off.SubclassMenus(window, &images, std::make_unique<testing::FakeHost>());
  EXPECT_FALSE(off.IsAttached(window));
}

TEST_F(EngineFixture, ATrackedPopupHasItsOwnStoreForOneLoop) {
  OpenLoop(popup);
  EXPECT_TRUE(engine.Tracked());
  const MenuStore* tracked = engine.StoreAt(popup);
  ASSERT_NE(tracked, nullptr);
  EXPECT_EQ(tracked->ImageList(), &images);
  EXPECT_EQ(tracked->MainMenuID, popup);
  EXPECT_EQ(tracked->ParentForm, window);
  EXPECT_EQ(tracked->MenuIDcount(), 3);
  // During a tracked loop, ItemStore for the window answers with the popup's store.
  EXPECT_EQ(engine.ItemStore(window), tracked);
  EXPECT_EQ(engine.StoreAt(window)->MenuIDcount(), 0);  // the window's own store is untouched
  Open(submenu);                                        // a submenu goes into the same store
  EXPECT_EQ(tracked->PanelIDcount(), 2);

  // Leaving the loop discards the tracked store, and lookups fall back to the window's store.
  engine.ExitMenuLoop(window);
  EXPECT_EQ(engine.StoreAt(popup), nullptr);
  EXPECT_FALSE(engine.Tracked());
  EXPECT_EQ(engine.ItemStore(window), engine.StoreAt(window));
}

TEST_F(EngineFixture, AMenuBarDropDownIsPreparedInTheWindowsStore) {
  const MenuHandle bar = NewMenuHandle();
  OpenLoop(popup, bar);
  // A loop started from a bar is not tracked, and its records stay in the window's store after the
  // loop ends.
  EXPECT_FALSE(engine.Tracked());
  EXPECT_EQ(engine.StoreCount(), 1u);
  EXPECT_EQ(engine.StoreAt(window)->MenuIDcount(), 3);
  engine.ExitMenuLoop(window);
  EXPECT_EQ(engine.StoreAt(window)->MenuIDcount(), 3);
}

TEST_F(EngineFixture, WhatIsNotPreparedKeepsThePlatformsMenu) {
  OpenLoop(popup, NewMenuHandle());
  const std::size_t measured = measurer.menuCalls.size();
  // None of these three openings is measured: a popup already prepared in this loop, a system
  // menu, and handle 0.
  Open(popup);  // a second opening in the same loop
  Open(NewMenuHandle(), true);
  Open(0);
  EXPECT_EQ(measurer.menuCalls.size(), measured);
  EXPECT_EQ(engine.StoreAt(window)->PanelIDcount(), 1);
  MenuStore* store = engine.ItemStore(window);
  // SetMenuID without creating finds only records the engine made, so id 99 is not found.
  EXPECT_FALSE(store->SetMenuID(99, popup, false, false));  // an item the engine never saw

  const MenuHandle unknown = NewMenuHandle();
  // An unattached window gets no store at all.
  engine.InitMenuPopup(unknown, popup, items, measurer);  // a window never attached
  EXPECT_EQ(engine.StoreAt(unknown), nullptr);
}

TEST_F(EngineFixture, ALargeIdentifierIsPreparedAtEveryOpening) {
  // Unlike the three-item popups above, an item with id 40000 is measured again when its popup
  // reopens in the same loop.
  items.Add("Large", 40000);
  OpenLoop(popup, NewMenuHandle());
  const std::size_t measured = measurer.menuCalls.size();
  items.items[0].caption = "Changed";
  Open(popup);
  EXPECT_EQ(measurer.menuCalls.size(), measured + 1);
}

TEST_F(EngineFixture, ADestroyedMenuTakesItsRecordsAndItsLoopAlong) {
  OpenLoop(popup, NewMenuHandle());
  Open(submenu);
  engine.ExitMenuLoop(window);
  // Destroying the submenu removes its panel and records, which leaves the popup as panel 1.
  engine.PopupDestroyed(submenu);
  const MenuStore* own = engine.StoreAt(window);
  EXPECT_EQ(own->PanelIDcount(), 1);
  EXPECT_EQ(own->GetPanelID(1), popup);

  OpenLoop(submenu);
  ASSERT_NE(engine.StoreAt(submenu), nullptr);
  // Destroying the root of a tracked loop drops its store and ends both the tracking and the loop.
  engine.PopupDestroyed(submenu);  // the root went while its loop was open
  EXPECT_EQ(engine.StoreAt(submenu), nullptr);
  EXPECT_FALSE(engine.Tracked());
  EXPECT_FALSE(engine.InMenuLoop());
}

}  // namespace
}  // namespace kestrelon::ui
