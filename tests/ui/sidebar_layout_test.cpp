/*
 * Checks the layout of the menu sidebar. ParseSidebarText lowers the font and breaks the caption
 * into lines until the measured length fits the popup height. SidebarFontHeight converts point
 * sizes to pixel heights, and BuildSidebar fills PanelValues for text and picture sidebars.
 * SidebarCaptionFromControl reapplies a named control's caption through the host, and GradientRows
 * computes the band's per-row colours. FakeMeasurer records every sidebar measuring call with its
 * pixel height.
 */
#include "ui/menu/sidebar_layout.h"

#include <gtest/gtest.h>

#include "menu_fakes.h"
#include "ui/meter/system_color.h"

namespace kestrelon::ui {
namespace {

constexpr char Title[] = "Kestrelon AntiVirus TRZ";  // 23 characters

SidebarMarkup TextSidebar(std::string caption, int32_t size = 12, int32_t minSize = 9) {
  SidebarMarkup markup;
  markup.isText = true;
  markup.caption = std::move(caption);
  markup.fontSize = size;
  markup.minFontSize = minSize;
  markup.fontFace = "Tahoma";
  return markup;
}

// The pixel height of each sidebar measuring call, in call order.
std::vector<int32_t> SizesTried(const testing::FakeMeasurer& measurer) {
  std::vector<int32_t> sizes;
  for (const auto& [height, text] : measurer.sidebarCalls) sizes.push_back(height);
  return sizes;
}

// In these cases a line measures characters times pixel height, and fits when that plus 3 is at
// most the popup height; each line is 3 thicker than the pixel height. At 23 × 15 + 3 the title
// fails at 16 and fits at 15, giving thickness 18. At 19 × 12 + 3 it fails down to 12, then splits
// after the middle blank: "Kestrelon AntiVirus" is 19 × 12, two lines of 15. At 9 × 12 + 3 the
// first line splits again at its first blank.
TEST(ParseSidebarText, ShrinksTheFontThenSplitsAtAMiddleBlank) {
  struct Case {
    const char* label;
    std::string caption;
    int32_t popupHeight;
    std::vector<int32_t> sizesTried;  // pixel heights: 16, 15, 13, 12 are sizes 12 to 9
    const char* display;
    int32_t thickness;
  } cases[] = {
      {"fits at the start size", Title, 400, {16}, Title, 19},
      {"one point smaller", Title, 23 * 15 + 3, {16, 15}, Title, 18},
      {"down to the smallest size, then split after the middle",
       Title,
       19 * 12 + 3,
       {16, 15, 13, 12, 12},
       "Kestrelon AntiVirus\r\nTRZ",
       2 * 15},
      {"split twice, the second time at the first blank",
       Title,
       9 * 12 + 3,
       {16, 15, 13, 12, 12, 12},
       "Kestrelon\r\nAntiVirus\r\nTRZ",
       3 * 15},
      {"a break tag that fits is a blank", "Kestrelon<BR>AntiVirus TRZ", 400, {16}, Title, 19},
      {"a break tag is taken before the size drops",
       "Kestrelon<br>AntiVirus TRZ",
       13 * 16 + 3,
       {16, 16},
       "Kestrelon\r\nAntiVirus TRZ",
       2 * 19},
      {"forced breaks and unbreakable blanks",
       "Kestrelon<BR!>AntiVirus<BR0>TRZ",
       400,
       {16},
       "Kestrelon\r\nAntiVirus TRZ",
       2 * 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing::FakeMeasurer measurer;
    auto fitted = ParseSidebarText(TextSidebar(c.caption), c.popupHeight, measurer);
    ASSERT_TRUE(fitted.has_value());
    EXPECT_EQ(SizesTried(measurer), c.sizesTried);
    EXPECT_EQ(fitted->displayText, c.display);
    EXPECT_EQ(fitted->thickness, c.thickness);
    // The font keeps the last pixel height tried.
    EXPECT_EQ(fitted->font.pixelHeight, c.sizesTried.back());
    EXPECT_EQ(fitted->font.face, "Tahoma");
  }
}

// "Unbreakable" is 11 × 12 long with no blank to split at, and <BR0> is a blank that cannot be
// split. A missing caption gives no sidebar even at height 400.
TEST(ParseSidebarText, GivesNoSidebarWhenNothingFits) {
  testing::FakeMeasurer measurer;
  EXPECT_FALSE(ParseSidebarText(TextSidebar("Unbreakable"), 50, measurer));
  EXPECT_FALSE(ParseSidebarText(TextSidebar("No<BR0>split"), 50, measurer));
  SidebarMarkup withoutText = TextSidebar("");
  withoutText.caption.reset();
  EXPECT_FALSE(ParseSidebarText(withoutText, 400, measurer));
}

// Exact halves round to the even neighbour, negative ones included; 12, 11 and 9 give 16, 15 and
// 12.
TEST(SidebarFontHeight, RoundsHalvesToEven) {
  EXPECT_EQ(SidebarFontHeight(12, 15), 16);
  EXPECT_EQ(SidebarFontHeight(11, 15), 15);  // 14.67
  EXPECT_EQ(SidebarFontHeight(9, 15), 12);
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(-10.5), -10);
}

TEST(BuildSidebar, SetsThePanelForTextAndPictures) {
  testing::FakeMeasurer measurer;
  testing::FakeHost host;
  host.pictures["Picture1"] = SidebarPicture{7, 40, 100, Rgb(1, 2, 3)};
  host.pictures["Small"] = SidebarPicture{8, 10, 20, Rgb(4, 5, 6)};
  struct Case {
    const char* label;
    const char* caption;
    int32_t width;  // 0: no sidebar
    int32_t flags;
    uint32_t backColor;
    int32_t extent;
    int32_t item;
    const char* text;
  } cases[] = {
      {"text on the menu colour, aligned to the top",
       "{SIDEBAR:TEXT|CAPTION:Si|ALIGN:Top|ALIGN:Bottom|Gradient:Reverse|BCOLOR:NONE}", 32,
       SidebarIsText | SidebarAlignTop | SidebarGradientUp, SystemMenu, PackHalves(18, 30), 1,
       "Si"},
      {"a picture scaled down into its band", "{SIDEBAR:Picture1|WIDTH:32|BCOLOR:BACK}", 32,
       SidebarIsPicture | SidebarPictureIsBitmap, Rgb(1, 2, 3), PackHalves(6, 0), 7,
       "Picture1|WIDTH:32|BCOLOR:BACK"},
      {"a small picture centred", "{SIDEBAR:Small|BCOLOR:255}", 32,
       SidebarIsPicture | SidebarPictureIsBitmap, 255u, PackHalves(11, 15), 8, "Small|BCOLOR:255"},
      {"a picture handle number shows nothing", "{SIDEBAR:1234|WIDTH:32}", 0, 0, 0u, 0, 0,
       "1234|WIDTH:32"},
      {"an unknown control shows nothing", "{SIDEBAR:Nothing}", 0, 0, 0u, 0, 0, "Nothing"},
      {"text as the last option shows nothing", "{SIDEBAR:TEXT|CAPTION:Side}", 0, 0, 0u, 0, 0,
       "TEXT|CAPTION:Side"},
  };
  // Every case starts from width 100 and height 50, and a built sidebar adds its own width. When
  // none is built, width, item and flags stay 0, and the caption is still reduced to the text
  // inside the braces after "SIDEBAR:".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    PanelValues values;
    values.width = 100;
    values.height = 50;
    std::string caption = c.caption;
    // BuildSidebar rewrites the caption in place.
    BuildSidebar(&host, caption, values, measurer);
    EXPECT_EQ(values.sidebarWidth, c.width);
    EXPECT_EQ(values.width, 100 + c.width);
    EXPECT_EQ(values.sidebarItem, c.item);
    EXPECT_EQ(values.sidebarFlags, c.flags);
    EXPECT_EQ(caption, c.text);
    // Colour and extent are only compared when a sidebar was built.
    if (c.width == 0) continue;
    EXPECT_EQ(values.backColor, c.backColor);
    EXPECT_EQ(values.sidebarExtent, c.extent);
  }
  PanelValues values;
  values.height = 50;
  std::string caption = "{SIDEBAR:Picture1|WIDTH:32}";
  BuildSidebar(&host, caption, values, measurer);
  // Picture1 is fitted into height 50, half its 100, so the packed halves are 20 and 50.
  EXPECT_EQ(values.textColor, static_cast<uint32_t>(PackHalves(20, 50)));  // scaled by 0.5
}

TEST(SidebarCaptionFromControl, ReappliesTheNamedControlsCaption) {
  testing::FakeHost host;
  MenuStore store;
  store.SetMenuID(1, 5, false, true);
  store.SetOriginalCaption("{SIDEBAR:TEXT|ID: KES_MENU_LEFT |CAPTION:x|WIDTH:16}");
  // Only the text sidebar's ID is reapplied, with its surrounding blanks trimmed; the picture
  // sidebar's ID is not.
  SidebarCaptionFromControl(store, &host);
  store.SetOriginalCaption("{SIDEBAR:Picture1|ID:KES_MENU_LEFT}");
  SidebarCaptionFromControl(store, &host);
  EXPECT_EQ(host.reapplied, (std::vector<std::string>{"KES_MENU_LEFT"}));
}

// For bottom 4 the losses per row are round(2y/4) = 0, 0 (0.5 rounds to even), 1, 2 (1.5 rounds to
// even) and 2. They accumulate: 255, 255, 254, 252, 250.
TEST(GradientRows, DarkenRowByRowAndAccumulate) {
  // Top to bottom: each row loses round(2 y / bottom) of every colour byte.
  EXPECT_EQ(GradientRows(Rgb(0, 255, 0), 4, false),
            (std::vector<uint32_t>{Rgb(0, 255, 0), Rgb(0, 255, 0), Rgb(0, 254, 0), Rgb(0, 252, 0),
                                   Rgb(0, 250, 0)}));
  // Bottom to top with factor 0.85: the bottom rows lose 1 each, the darker colour rises.
  EXPECT_EQ(GradientRows(Rgb(10, 255, 3), 4, true),
            (std::vector<uint32_t>{Rgb(8, 253, 1), Rgb(8, 253, 1), Rgb(8, 253, 1), Rgb(8, 253, 1),
                                   Rgb(9, 254, 2)}));
  // Bytes stop at 0; a band one row high keeps its colour.
  EXPECT_EQ(GradientRows(Rgb(1, 1, 1), 2, false).back(), Rgb(0, 0, 0));
  EXPECT_EQ(GradientRows(Rgb(9, 9, 9), 0, false), (std::vector<uint32_t>{Rgb(9, 9, 9)}));
  // A negative bottom gives no rows.
  EXPECT_TRUE(GradientRows(Rgb(9, 9, 9), -1, false).empty());
}

}  // namespace
}  // namespace kestrelon::ui
