/*
 * Tests MenuStore, which keeps item records keyed by (id, popup), one panel per popup, a current
 * item and panel, and a list of system menus. A table of small cases each starts from a fresh
 * store holding a 12-image list and checks edge cases: duplicate records, 1-based numbering, the
 * range checks on fields, purging, and queries made with no current item. A seeded random sequence
 * of creates, finds, position selections and purges then calls ExpectConsistent after every step.
 */
#include "ui/menu/menu_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

#include "menu_fakes.h"

namespace kestrelon::ui {
namespace {

// Arbitrary distinct popup handles; only their identity matters.
constexpr MenuHandle StorePopup = 3456;
constexpr MenuHandle OtherPopup = 78;

TEST(MenuStore, EdgeCases) {
  testing::FakeImages images(12);
  struct Case {
    const char* label;
    std::function<void(MenuStore&)> check;
  } cases[] = {
      {"a record is new once, then known",
       [](MenuStore& store) {
         // With creation asked, SetMenuID returns true only when the record is new; a find without
         // creation returns true when the record exists.
         EXPECT_TRUE(store.SetMenuID(5, StorePopup, false, true));
         EXPECT_FALSE(store.SetMenuID(5, StorePopup, false, true));
         EXPECT_TRUE(store.SetMenuID(5, StorePopup, false, false));
         store.SetCaption("five");
         // A failed lookup leaves the previous current item selected.
         EXPECT_FALSE(store.SetMenuID(9, StorePopup, false, false));
         EXPECT_EQ(store.Caption(), "five");  // the current item stayed
         EXPECT_EQ(store.MenuIDcount(), 1);
       }},
      {"two items of one popup share its panel",
       [](MenuStore& store) {
         store.SetMenuID(5, StorePopup, false, true);
         store.SetMenuID(6, StorePopup, false, true);
         EXPECT_EQ(store.PanelIDcount(), 1);
         EXPECT_EQ(store.GetPanelID(1), StorePopup);
         // Panel numbers are 1-based, and a number past the count returns 0.
         EXPECT_EQ(store.GetPanelID(2), 0u);
       }},
      {"the panel width is reported 16 wider",
       [](MenuStore& store) {
         store.SetMenuID(5, StorePopup, false, true);
         PanelValues values;
         values.width = 125;
         values.sidebarWidth = 23;
         // A partial update (last argument false) stores the width but neither the sidebar width
         // nor the text, which then reads back as empty.
         store.UpdatePanelID(values, "ignored", false);
         std::string text = "x";
         // 125 + 16 = 141.
         EXPECT_EQ(store.GetPanelInformation(text).width, 141);
         EXPECT_EQ(store.GetPanelInformation(text).sidebarWidth, 0);  // not a full update
         EXPECT_EQ(text, "");
         store.UpdatePanelID(values, "side", true);
         EXPECT_EQ(store.GetPanelInformation(text).sidebarWidth, 23);
         EXPECT_EQ(text, "side");
       }},
      {"both icon check bits report check state 1",
       [](MenuStore& store) {
         store.SetMenuID(5, StorePopup, false, true);
         store.SetStatus(StatusIconChecked | StatusIconUnchecked);
         // With both bits set, the check state is 1; with only the unchecked bit it is 2. The
         // image field echoes the argument given.
         EXPECT_EQ(store.GetIconData(3).checkState, 1);
         store.SetStatus(StatusIconUnchecked);
         EXPECT_EQ(store.GetIconData(3).checkState, 2);
         EXPECT_EQ(store.GetIconData(3).image, 3);
       }},
      {"a system menu registers once",
       [](MenuStore& store) {
         // Registering returns 0, and registering again adds no duplicate. A lookup returns the
         // 1-based registration position, or 0 when the menu is unknown. Purging a popup also
         // unregisters it.
         EXPECT_EQ(store.GetSetMDIchildSysMenu(StorePopup, true), 0);
         store.GetSetMDIchildSysMenu(StorePopup, true);
         store.GetSetMDIchildSysMenu(OtherPopup, true);
         EXPECT_EQ(store.GetSetMDIchildSysMenu(StorePopup, false), 1);
         EXPECT_EQ(store.GetSetMDIchildSysMenu(OtherPopup, false), 2);
         EXPECT_EQ(store.GetSetMDIchildSysMenu(999, false), 0);
         store.PurgeObsoleteMenus(StorePopup);
         EXPECT_EQ(store.GetSetMDIchildSysMenu(StorePopup, false), 0);
       }},
      {"purging the only popup empties the store",
       [](MenuStore& store) {
         store.SetMenuID(5, StorePopup, false, true);
         store.SetMenuID(6, StorePopup, false, true);
         store.PurgeObsoleteMenus(StorePopup);
         EXPECT_EQ(store.MenuIDcount(), 0);
         EXPECT_EQ(store.PanelIDcount(), 0);
         // With no records there is no current item, so item accessors throw.
         EXPECT_THROW(store.Caption(), MenuStoreError);
         EXPECT_FALSE(store.SetMenuID(5, StorePopup, false, false));
       }},
      {"a purge renumbers the rest and keeps the current item",
       [](MenuStore& store) {
         store.SetMenuID(1, OtherPopup, false, true);
         store.SetMenuID(2, StorePopup, false, true);
         store.SetCaption("kept");
         store.PurgeObsoleteMenus(OtherPopup);
         // Purging popup 78 removes record 1, so record 2 becomes number 1 and the current item
         // follows it.
         EXPECT_EQ(store.CurrentItemNumber(), 1);
         EXPECT_EQ(store.Caption(), "kept");
         EXPECT_EQ(store.FindItem(2, StorePopup), 1);
         EXPECT_EQ(store.FindPanel(StorePopup), 1);
       }},
      {"values that do not fit their fields fail",
       [](MenuStore& store) {
         store.SetMenuID(5, StorePopup, false, true);
         // Status must fit in 0..255, item height and hot-key position in a signed 16-bit range,
         // and each half of PackHalves in 0..65535.
         EXPECT_THROW(store.SetStatus(256), MenuStoreError);
         EXPECT_THROW(store.SetStatus(-1), MenuStoreError);
         EXPECT_THROW(store.SetItemHeight(32768), MenuStoreError);
         EXPECT_THROW(store.SetHotKeyPos(-32769), MenuStoreError);
         store.SetStatus(255);
         store.SetItemHeight(-32768);
         EXPECT_EQ(store.Status(), 255);
         EXPECT_EQ(store.ItemHeight(), -32768);
         EXPECT_THROW(PackHalves(65536, 0), MenuStoreError);
         EXPECT_THROW(PackHalves(0, -1), MenuStoreError);
         EXPECT_EQ(HighHalf(PackHalves(19, 65535)), 65535);
       }},
      {"a position outside the records selects nothing",
       [](MenuStore& store) {
         store.SetMenuID(5, StorePopup, false, true);
         store.SetCaption("five");
         // When selecting by position, numbers are 1-based, so with one record only position 1
         // selects.
         EXPECT_FALSE(store.SetMenuID(0, StorePopup, true, false));
         EXPECT_FALSE(store.SetMenuID(2, StorePopup, true, false));
         EXPECT_TRUE(store.SetMenuID(1, StorePopup, true, false));
         EXPECT_EQ(store.Caption(), "five");
       }},
      {"without a current item the item fields fail and the rest answer nothing",
       [](MenuStore& store) {
         // Item fields throw without a current item, while panel queries answer 0 or false, and
         // UpdatePanelID adds no panel.
         EXPECT_THROW(store.Status(), MenuStoreError);
         EXPECT_THROW(store.SetCaption("x"), MenuStoreError);
         EXPECT_THROW(store.SideBarWidth(), MenuStoreError);
         EXPECT_EQ(store.PanelHeight(), 0);
         EXPECT_FALSE(store.SideBarIsText());
         std::string text;
         EXPECT_EQ(store.GetPanelInformation(text).width, 0);
         store.UpdatePanelID(PanelValues{}, "", true);
         EXPECT_EQ(store.PanelIDcount(), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets a fresh store, so no case sees another's records.
    MenuStore store(&images);
    c.check(store);
  }
  EXPECT_EQ(MenuStore().TotalIcons(), 0);
  // TotalIcons is the image list's count, or 0 when there is no list.
  EXPECT_EQ(MenuStore(&images).TotalIcons(), 12);
}

// Record numbers run without gaps and each has its one key; panels likewise; every record's
// popup has a panel; the current item and panel are real ones or none.
void ExpectConsistent(const MenuStore& store) {
  std::set<std::pair<int32_t, MenuHandle>> keys;
  for (int32_t number = 1; number <= store.MenuIDcount(); ++number) {
    const ItemRecord& item = store.Items()[std::size_t(number - 1)];
    EXPECT_EQ(store.FindItem(item.id, item.popup), number);
    EXPECT_NE(store.FindPanel(item.popup), 0);
    keys.insert({item.id, item.popup});
  }
  // The set's size equals the record count only if no two records share a key.
  EXPECT_EQ(keys.size(), store.Items().size());
  for (int32_t number = 1; number <= store.PanelIDcount(); ++number)
    EXPECT_EQ(store.FindPanel(store.GetPanelID(number)), number);
  // A current number of 0 means none is selected.
  EXPECT_GE(store.CurrentItemNumber(), 0);
  EXPECT_LE(store.CurrentItemNumber(), store.MenuIDcount());
  EXPECT_GE(store.CurrentPanelNumber(), 0);
  EXPECT_LE(store.CurrentPanelNumber(), store.PanelIDcount());
}

TEST(MenuStore, StaysConsistentUnderRandomOperations) {
  // A fixed seed makes any failure repeat on the next run.
  std::mt19937 random(20240611);
  auto pick = [&](int32_t below) {
    return std::uniform_int_distribution<int32_t>(0, below - 1)(random);
  };
  for (int round = 0; round < 50; ++round) {
    MenuStore store;
    for (int step = 0; step < 60; ++step) {
      // Eight ids over four popups (100 to 103) make repeated keys and purges of populated popups
      // frequent.
      const int32_t id = pick(8);
      const MenuHandle popup = 100 + MenuHandle(pick(4));
      // Cases 0 and 1 both create, so creation comes up twice as often as each other operation.
      switch (pick(5)) {
        case 0:
        case 1: store.SetMenuID(id, popup, false, true); break;
        case 2: store.SetMenuID(id, popup, false, false); break;
        // Subtracting 2 gives positions from -2 to 5, which covers positions below 1 and past the
        // end.
        case 3: store.SetMenuID(id - 2, popup, true, false); break;
        case 4: store.PurgeObsoleteMenus(popup); break;
      }
      ExpectConsistent(store);
      // Stopping at the first failure keeps the 3000 checks (50 rounds of 60 steps) from flooding
      // the output.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace kestrelon::ui
