/*
 * Tests the menu caption markup, where a brace prefix before the text names an icon, a check mark,
 * a default flag and a tip, and the body may end in a shortcut. MakeItemCaption builds the prefix
 * and GetCaptionIcon reads only its icon. ParseItemCaption splits a caption back into parts
 * against a count of images, and ParseMenuItemCaption sorts captions into items, separators and
 * sidebars.
 */
#include "ui/menu/caption_markup.h"

#include <gtest/gtest.h>

namespace kestrelon::ui {
namespace {

// The expected strings fix the order IMG, check, Default, TIP. A check of 1 writes Y, 2 writes N
// and any other value nothing, while a negative icon is written as 0.
TEST(MakeItemCaption, BuildsThePrefixOptionsAndTip) {
  struct Case {
    const char* text;
    int16_t icon;
    int32_t check;
    bool isDefault;
    const char* tip;
    const char* expected;
  } cases[] = {
      {"Default System Scan", 4, 0, true, "", "{IMG:4|Default}Default System Scan"},
      {"Turn all sounds off", 10, 0, false, "Sound on/off",
       "{IMG:10|TIP:Sound on/off}Turn all sounds off"},
      {"Item", 0, 1, false, "", "{IMG:0|Y}Item"},
      {"Item", -3, 2, true, "t", "{IMG:0|N|Default|TIP:t}Item"},
      {"Item", 3, 7, false, "", "{IMG:3}Item"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeItemCaption(c.text, c.icon, c.check, c.isDefault, c.tip), c.expected) << c.text;
  }
}

// The prefix matches regardless of case and allows a space after the colon; text that is not a
// number, or one too large, reads as 0.
TEST(GetCaptionIcon, ReadsTheNumberAfterTheFirstColon) {
  EXPECT_EQ(GetCaptionIcon("{IMG:4|TIP:Sys Scan}Default System Scan"), 4);
  EXPECT_EQ(GetCaptionIcon("{IMG:11}Turn all sounds on"), 11);
  EXPECT_EQ(GetCaptionIcon("{img: 12}x"), 12);
  EXPECT_EQ(GetCaptionIcon("Turn all sounds off"), 0);
  EXPECT_EQ(GetCaptionIcon("{IMG:x}y"), 0);
  EXPECT_EQ(GetCaptionIcon("{IMG:99999999999}y"), 0);
}

// An icon at or past the image count becomes 0 and its check mark goes with it. Of several marks
// the last wins, and lowercase counts. A prefix without its closing brace stays in the text.
TEST(ParseItemCaption, SplitsPrefixIconCheckStateAndTip) {
  struct Case {
    const char* caption;
    int32_t images;
    const char* text;
    int32_t icon;
    IconCheckState check;
    const char* tip;
  } cases[] = {
      {"{IMG:4|TIP:Sys Scan}Default System Scan", 14, "Default System Scan", 4,
       IconCheckState::None, "Sys Scan"},
      {"{IMG:20|Y}Item", 12, "Item", 0, IconCheckState::None, ""},
      {"{IMG:3|Y|N}Item", 12, "Item", 3, IconCheckState::Unchecked, ""},
      {"{IMG:3|y}Item", 12, "Item", 3, IconCheckState::Checked, ""},
      {"{IMG:5", 12, "{IMG:5", 0, IconCheckState::None, ""},
      {"{IMG:0|TIP:kept}Item", 12, "Item", 0, IconCheckState::None, "kept"},
  };
  for (const auto& c : cases) {
    ItemCaptionParts parts = ParseItemCaption(c.caption, c.images);
    EXPECT_EQ(parts.text, c.text) << c.caption;
    EXPECT_EQ(parts.icon, c.icon) << c.caption;
    EXPECT_EQ(parts.checkState, c.check) << c.caption;
    EXPECT_EQ(parts.tip, c.tip) << c.caption;
  }
}

// A tab splits first; otherwise CTRL+ is taken before SHIFT+, so in SHIFT+CTRL+O the SHIFT+ stays
// with the text.
TEST(ParseItemCaption, SplitsShortcutsByTheFirstRuleThatApplies) {
  struct Case {
    const char* body;
    const char* text;
    const char* shortcut;
  } cases[] = {
      {"Find\tCtrl+F", "Find", "Ctrl+F"},
      {"Open CTRL+O", "Open", "CTRL+O"},
      {"Open SHIFT+CTRL+O", "Open SHIFT+", "CTRL+O"},
      {"Scan SHIFT+F5", "Scan", "SHIFT+F5"},
      {"Help F1", "Help", "F1"},
      {"Save F12", "Save", "F12"},
      {"Delete DEL", "Delete", "DEL"},
      {"Go pgdn", "Go", "pgdn"},
      {"Plain text", "Plain text", ""},
  };
  for (const auto& c : cases) {
    ItemCaptionParts parts = ParseItemCaption(c.body, 0);
    EXPECT_EQ(parts.text, c.text) << c.body;
    EXPECT_EQ(parts.shortcut, c.shortcut) << c.body;
  }
}

TEST(ParseMenuItemCaption, ClassifiesSeparatorsDefaultsAndSidebars) {
  MenuItemMarkup titled = ParseMenuItemCaption("-Scan System", 14);
  EXPECT_EQ(titled.kind, MenuItemKind::Separator);
  EXPECT_TRUE(titled.titled);
  EXPECT_EQ(titled.caption, "Scan System");

  MenuItemMarkup raised = ParseMenuItemCaption("-{Raised}", 14);
  EXPECT_EQ(raised.kind, MenuItemKind::Separator);
  EXPECT_TRUE(raised.raised);
  EXPECT_FALSE(raised.titled);

  MenuItemMarkup plain = ParseMenuItemCaption(" - ", 14);
  EXPECT_EQ(plain.kind, MenuItemKind::Separator);
  EXPECT_FALSE(plain.raised);
  EXPECT_FALSE(plain.titled);

  // {Raised} only counts after the dash; put first, it leaves an ordinary item with its caption
  // untouched.
  MenuItemMarkup notSeparator = ParseMenuItemCaption("{Raised}-x", 14);
  EXPECT_EQ(notSeparator.kind, MenuItemKind::Item);
  EXPECT_EQ(notSeparator.caption, "{Raised}-x");

  // A trailing |Default outside a prefix still asks for the default, yet stays in the caption.
  MenuItemMarkup exitDefault = ParseMenuItemCaption("Exit|Default", 14);
  EXPECT_TRUE(exitDefault.asksDefault);
  EXPECT_EQ(exitDefault.caption, "Exit|Default");

  // An icon prefix may come before the dash, but the separator drops its icon.
  MenuItemMarkup iconSeparator = ParseMenuItemCaption("{IMG:4}-Title", 14);
  EXPECT_EQ(iconSeparator.kind, MenuItemKind::Separator);
  EXPECT_EQ(iconSeparator.icon, 0);

  MenuItemMarkup item = ParseMenuItemCaption("{IMG:4|Default}Default System Scan", 14);
  EXPECT_EQ(item.kind, MenuItemKind::Item);
  EXPECT_TRUE(item.asksDefault);
  EXPECT_EQ(item.icon, 4);
  EXPECT_EQ(item.caption, "Default System Scan");

  EXPECT_EQ(ParseMenuItemCaption("{SIDEBAR:TEXT|CAPTION:x|}", 14).kind, MenuItemKind::Sidebar);
  // The third argument makes any caption a separator.
  EXPECT_EQ(ParseMenuItemCaption("x", 0, true).kind, MenuItemKind::Separator);
}

}  // namespace
}  // namespace kestrelon::ui
