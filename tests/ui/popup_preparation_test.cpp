/*
 * Checks PreparePopupMenu, which reads a popup's items, parses their caption markup into
 * ItemRecords in a MenuStore, measures them through a measurer, marks each item as drawn as an
 * item or as a separator, and stores the panel's width, height, hot-key edge, icon column and
 * sidebar. The fixture always prepares under popup handle 900. It reads the panel back by
 * selecting the first item with SetMenuID before GetPanelInformation, and finds records through
 * FindItem. CheckOsVersion's width term is checked at the end.
 */
#include "ui/menu/popup_preparation.h"

#include <gtest/gtest.h>

#include "menu_fakes.h"

namespace kestrelon::ui {
namespace {

using testing::CharWidth;
using testing::FakePopup;
using testing::MenuLineHeight;
using testing::TitleLineHeight;

constexpr MenuHandle PreparedPopup = 900;
// Every plain item is one measured line plus 6 pixels.
constexpr int32_t ItemHeight = MenuLineHeight + 6;
constexpr char TraySidebar[] =
    "{SIDEBAR:TEXT|ID:KES_MENU_LEFT|CAPTION:Kestrelon AntiVirus TRZ|FSIZE:12|MINFONTSIZE:9"
    "|FCOLOR:16777215|WIDTH:16|BCOLOR:65280|FONT:Tahoma|Bold|Gradient}";

struct Preparing : ::testing::Test {
  // widthTerm is subtracted from the panel width only for a TAB shortcut that contains '+' (see
  // the cases below).
  PreparationResult Prepare(FakePopup& popup, int32_t widthTerm = 0) {
    return PreparePopupMenu(store, PreparedPopup, popup, measurer, &host, widthTerm);
  }
  PanelValues Panel() {
    std::string text;
    // GetPanelInformation reports the panel of the currently selected item, so the first item is
    // selected first.
    store.SetMenuID(store.Items().front().id, PreparedPopup, false, false);
    PanelValues values = store.GetPanelInformation(text);
    values.width -= 16;  // back to the stored width
    sidebarText = text;
    return values;
  }
  const ItemRecord& Record(int32_t id) {
    // FindItem gives a 1-based position. A missing item gives 0, which wraps to a huge index, so
    // at() throws and the test fails instead of reading out of range.
    return store.Items().at(std::size_t(store.FindItem(id, PreparedPopup) - 1));
  }
  // The image list that icon indexes are checked against; IMG:20 below lies outside it.
  testing::FakeImages images{14};
  MenuStore store{&images};
  testing::FakeMeasurer measurer;
  testing::FakeHost host;
  std::string sidebarText;
};

// Width is text width + 12 + shortcut width + icon column, where ten characters measure 100.
// Without icons the column is 13: 100 + 12 + 13 = 125. With icons it is 23, and PGDN becomes a
// shortcut: 100 + 12 + 40 + 23 = 175, with the hot-key edge at 112. For "Find\tCtrl+F" the term 32
// is taken off: 40 + 12 + 60 + 13 - 32. For "F3" after a TAB, or for a shortcut word without a
// TAB, nothing is taken off.
TEST_F(Preparing, PanelWidthFollowsTextShortcutAndIconColumns) {
  struct Case {
    const char* label;
    std::vector<std::string> captions;
    int32_t widthTerm;
    int32_t width;
    int32_t hotKeyEdge;
    int32_t iconColumn;
  } cases[] = {
      {"no icons, no shortcuts", {"ABCDEFGHIJ", "Short"}, 0, 100 + 12 + 13, 100, 13},
      {"icons and a shortcut", {"{IMG:1}ABCDEFGHIJ PGDN", "{IMG:2}Other"}, 0, 175, 112, 23},
      {"an icon beyond the image list is none", {"{IMG:20}ABCDEFGHIJ"}, 0, 125, 100, 13},
      {"TAB and + with the width term", {"Find\tCtrl+F"}, 32, 40 + 12 + 60 + 13 - 32, 52, 13},
      {"TAB without + keeps the width", {"Find\tF3"}, 32, 40 + 12 + 20 + 13, 52, 13},
      {"a shortcut word without a TAB", {"Find CTRL+F"}, 32, 40 + 12 + 60 + 13, 52, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Drops the previous case's records, so each case is prepared and measured afresh.
    store.PurgeObsoleteMenus(PreparedPopup);
    FakePopup popup(c.captions);
    ASSERT_TRUE(Prepare(popup, c.widthTerm).complete);
    const PanelValues panel = Panel();
    EXPECT_EQ(panel.width, c.width);
    EXPECT_EQ(panel.hotKeyEdge, c.hotKeyEdge);
    EXPECT_EQ(panel.iconColumn, c.iconColumn);
    EXPECT_EQ(panel.height, ItemHeight * int32_t(c.captions.size()));
  }
}

// A leading "-" gives a title, TitleLineHeight + 6 high and 10 wider than its text. A bare "-" or
// an empty caption gives a 6-pixel separator, and {Raised} adds StatusRaised. In "Open CTRL+O" the
// shortcut starts at 5 and is measured separately: 4 characters low, 6 high. Item 9, added with
// the flag set, is recorded as a title, and its caption loses its first character.
TEST_F(Preparing, RecordsTheItemKinds) {
  FakePopup popup({"{IMG:4|TIP:Sys Scan}Default System Scan", "-Scan System", "-", "-{Raised}",
                   "{IMG:3|Y|N}Open CTRL+O", "E&&xit|Default", "", "Plain"});
  popup.Add("Marked", 0, true);
  ASSERT_TRUE(Prepare(popup).complete);
  struct Expected {
    int32_t id;
    const char* caption;
    int32_t status;
    int32_t icon;
    int32_t height;
    int32_t hotKeyPos;
    int32_t textWidth;
  } expected[] = {
      {1, "Default System Scan", 0, 4, ItemHeight, 0, 19 * CharWidth},
      {2, "Scan System", StatusSeparator, 0, TitleLineHeight + 6, 0, 11 * CharWidth + 10},
      {3, "", StatusSeparator, 0, 6, 0, 0},
      {4, "", StatusSeparator | StatusRaised, 0, 6, 0, 0},
      {5, "Open CTRL+O", StatusIconUnchecked, 3, ItemHeight, 5, 4 * CharWidth},
      {6, "E&&xit|Default", StatusDefault, 0, ItemHeight, 0, 13 * CharWidth},
      {7, "", StatusSeparator, 0, 6, 0, 0},
      {8, "Plain", 0, 0, ItemHeight, 0, 5 * CharWidth},
      {9, "arked", StatusSeparator, 0, TitleLineHeight + 6, 0, 5 * CharWidth + 10},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.id);
    const ItemRecord& record = Record(e.id);
    EXPECT_EQ(record.caption, e.caption);
    EXPECT_EQ(record.status, e.status);
    EXPECT_EQ(record.icon, e.icon);
    EXPECT_EQ(record.itemHeight, e.height);
    EXPECT_EQ(record.hotKeyPos, e.hotKeyPos);
    // itemWidth packs the text width in its low half and the shortcut width in its high half.
    EXPECT_EQ(LowHalf(record.itemWidth), e.textWidth);
  }
  EXPECT_EQ(HighHalf(Record(5).itemWidth), 6 * CharWidth);
  EXPECT_EQ(Record(1).helpTip, "Sys Scan");
  using M = FakePopup::Mark;
  // One mark per item, in order; titles and plain separators are both drawn as separators.
  EXPECT_EQ(popup.ownerDrawn, (std::vector<M>{M::DrawnItem, M::DrawnSeparator, M::DrawnSeparator,
                                              M::DrawnSeparator, M::DrawnItem, M::DrawnItem,
                                              M::DrawnSeparator, M::DrawnItem, M::DrawnSeparator}));
}

// Only item 2, the first marked default, gets StatusDefault. After a second preparation with the
// records kept, items 3 and 4 still have no status.
TEST_F(Preparing, OnlyTheFirstDefaultItemOfAPopupIsBold) {
  FakePopup popup({"One", "Two|Default", "Three|default", "Four|Default"});
  Prepare(popup);
  EXPECT_EQ(Record(2).status, StatusDefault);
  EXPECT_EQ(Record(3).status, 0);
  // Opened again with the records kept: the stored default stays the only one.
  Prepare(popup);
  EXPECT_EQ(Record(2).status, StatusDefault);
  EXPECT_EQ(Record(3).status | Record(4).status, 0);
}

// The second preparation of identical captions makes no measuring call. Afterwards item 0 differs
// only in case and is not measured again, while item 1's new text costs exactly one call. It is
// now the widest: 19 characters + 12 + CTRL+A's 60 + the 23 icon column.
TEST_F(Preparing, UnchangedCaptionsAreMeasuredOnceAndChangedOnesAgain) {
  FakePopup popup({"{IMG:1}Alpha CTRL+A", "Beta", "-Title"});
  Prepare(popup);
  const PanelValues first = Panel();
  const std::size_t measured = measurer.menuCalls.size();
  Prepare(popup);
  EXPECT_EQ(measurer.menuCalls.size(), measured);
  EXPECT_EQ(Panel().width, first.width);
  EXPECT_EQ(Panel().height, first.height);
  EXPECT_EQ(Panel().hotKeyEdge, first.hotKeyEdge);

  popup.items[1].caption = "BETA BETA BETA BETA";  // also matched without regard to case
  popup.items[0].caption = "{img:1}alpha ctrl+a";
  Prepare(popup);
  EXPECT_EQ(measurer.menuCalls.size(), measured + 1);
  EXPECT_EQ(Panel().width, 19 * CharWidth + 12 + 60 + 23);
}

// Items stop at the EndOfItemsId item: it and every later item stay untouched, no panel height is
// stored, and complete is false.
TEST_F(Preparing, AnEndOfItemsIdentifierStopsWithoutStoringThePanel) {
  FakePopup popup({"One", "Two"});
  popup.Add("Three", EndOfItemsId);
  popup.Add("Four");
  const PreparationResult result = Prepare(popup);
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(store.PanelHeight(), 0);
  using M = FakePopup::Mark;
  EXPECT_EQ(popup.ownerDrawn,
            (std::vector<M>{M::DrawnItem, M::DrawnItem, M::Untouched, M::Untouched}));
  FakePopup large({"One"});
  large.Add("Large", LargestCachedItemId + 1);
  // An item id above LargestCachedItemId sets doNotCache; a popup without such an id leaves it
  // unset.
  EXPECT_TRUE(Prepare(large).doNotCache);
  EXPECT_FALSE(Prepare(popup).doNotCache);
}

TEST_F(Preparing, TheTraySidebarWidensThePanel) {
  FakePopup popup({TraySidebar, "-Scan System", "{IMG:4|Default}Default System Scan"});
  // Twenty extra items give the popup the height the 23-character title needs at size 12.
  for (int i = 0; i < 20; ++i) popup.Add("Item");  // tall enough for the title at size 12
  ASSERT_TRUE(Prepare(popup).complete);
  const PanelValues panel = Panel();
  EXPECT_EQ(sidebarText, "Kestrelon AntiVirus TRZ");
  // A 16-pixel band cannot hold a line 19 pixels thick: the band grows to 19 + 4.
  EXPECT_EQ(panel.sidebarWidth, 23);
  // The text column is 19 characters wide ("Default System Scan"), followed by 12, the 23 icon
  // column and the 23-pixel band.
  EXPECT_EQ(panel.width, 19 * CharWidth + 12 + 23 + 23);
  EXPECT_EQ(panel.sidebarFlags, SidebarIsText | SidebarGradientDown);
  EXPECT_EQ(panel.textColor, 16777215u);
  EXPECT_EQ(panel.backColor, 65280u);
  EXPECT_EQ(panel.sidebarFont, (SidebarFont{"Tahoma", 16, true, false, false}));
  EXPECT_EQ(LowHalf(panel.sidebarExtent), 19);
  // The high half is the caption's measured length: 23 characters at the 16-pixel font height.
  EXPECT_EQ(HighHalf(panel.sidebarExtent), 23 * 16);
  const ItemRecord& sidebar = Record(1);
  EXPECT_EQ(sidebar.status, StatusSidebar);
  EXPECT_EQ(sidebar.itemHeight, 0);
  // The control named by ID is reapplied through the host once.
  EXPECT_EQ(host.reapplied, (std::vector<std::string>{"KES_MENU_LEFT"}));
  EXPECT_EQ(popup.ownerDrawn.front(), FakePopup::DrawnSeparator);

  // Reopened unchanged: the stored sidebar is kept, not built again.
  measurer.sidebarCalls.clear();
  // Unchanged items keep the stored sidebar, so no sidebar measuring happens.
  Prepare(popup);
  EXPECT_TRUE(measurer.sidebarCalls.empty());
  EXPECT_EQ(Panel().width, panel.width);
  EXPECT_EQ(Panel().sidebarWidth, 23);
  // A popup that grows taller is fitted again.
  popup.Add("Another item");
  Prepare(popup);
  // One more item changes the height, so the sidebar is fitted again; the result is the same
  // width.
  EXPECT_FALSE(measurer.sidebarCalls.empty());
  EXPECT_EQ(Panel().width, 19 * CharWidth + 12 + 23 + 23);
}

// CAPTION as the last option yields no caption, so no sidebar is built. The width is 125, as
// without one, and the stored text is the markup without its braces and "SIDEBAR:".
TEST_F(Preparing, ASidebarThatCannotBeBuiltLeavesThePanelAsWideAsWithoutOne) {
  FakePopup popup({"{SIDEBAR:TEXT|WIDTH:20|CAPTION:Nothing follows}", "ABCDEFGHIJ"});
  ASSERT_TRUE(Prepare(popup).complete);
  EXPECT_EQ(Panel().width, 125);
  EXPECT_EQ(Panel().sidebarWidth, 0);
  EXPECT_EQ(Panel().sidebarItem, 0);
  EXPECT_EQ(sidebarText, "TEXT|WIDTH:20|CAPTION:Nothing follows");
}

// 1.4.x versions give 32 and 2.5.x versions give 0. Any other string, the empty one included,
// returns the value passed in unchanged.
TEST(CheckOsVersion, KnowsTheWidthTermOfEachPlatform) {
  EXPECT_EQ(CheckOsVersion("1.4.10", 0), 32);
  EXPECT_EQ(CheckOsVersion("1.4.90", 0), 32);
  EXPECT_EQ(CheckOsVersion("2.5.0", 32), 0);
  EXPECT_EQ(CheckOsVersion("2.5.1", 32), 0);
  EXPECT_EQ(CheckOsVersion("1.4.0", 7), 7);
  EXPECT_EQ(CheckOsVersion("", 7), 7);
}

}  // namespace
}  // namespace kestrelon::ui
