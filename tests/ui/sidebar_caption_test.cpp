/*
 * Checks MakeSidebarCaption, which writes a SidebarCaptionRequest as {SIDEBAR:...} markup, and
 * ParseSidebarCaption, which reads such markup into a SidebarMarkup. It covers the fixed option
 * order, normalising of out-of-range request values, clamping of font sizes, defaults for missing
 * options, and the rule that a repeated option's later value wins.
 */
#include "ui/menu/sidebar_caption.h"

#include <gtest/gtest.h>

namespace kestrelon::ui {
namespace {

// With gradient -1 the text carries a bare "Gradient"; alignment 0 writes no ALIGN option.
SidebarCaptionRequest TraySidebar() {
  SidebarCaptionRequest request;
  request.controlName = "KES_MENU_LEFT";
  request.caption = "Kestrelon AntiVirus TRZ";
  request.fontFace = "Tahoma";
  request.fontSize = 12;
  request.minFontSize = 9;
  request.textColor = 16777215;
  request.backColor = 65280;
  request.gradient = -1;
  request.alignment = 0;
  request.bold = true;
  request.width = 16;
  return request;
}

TEST(MakeSidebarCaption, WritesTheOptionsInOrder) {
  SidebarCaptionRequest request = TraySidebar();
  // Options come out as ID, CAPTION, FSIZE, MINFONTSIZE, FCOLOR, WIDTH, BCOLOR, FONT, then the
  // style flags.
  EXPECT_EQ(MakeSidebarCaption(request),
            "{SIDEBAR:TEXT|ID:KES_MENU_LEFT|CAPTION:Kestrelon AntiVirus TRZ|FSIZE:12|MINFONTSIZE:9"
            "|FCOLOR:16777215|WIDTH:16|BCOLOR:65280|FONT:Tahoma|Bold|Gradient}");
}

// The request itself is changed: width -5 becomes 32 and backColor -7 becomes -1. Gradient 2
// writes Gradient:Reverse, alignment 2 writes ALIGN:Bottom, and Underline is written before
// Italic.
TEST(MakeSidebarCaption, NormalisesWidthAndBackgroundInTheRequest) {
  SidebarCaptionRequest request;
  request.width = -5;
  request.backColor = -7;
  request.gradient = 2;
  request.alignment = 2;
  request.italic = request.underline = true;
  std::string caption = MakeSidebarCaption(request);
  EXPECT_EQ(request.width, 32);
  EXPECT_EQ(request.backColor, -1);
  EXPECT_NE(caption.find("|WIDTH:32|BCOLOR:-1|Underline|Italic|Gradient:Reverse|ALIGN:Bottom}"),
            std::string::npos)
      << caption;
}

TEST(ParseSidebarCaption, ReadsTheTraySidebarBack) {
  SidebarCaptionRequest request = TraySidebar();
  SidebarMarkup markup = ParseSidebarCaption(MakeSidebarCaption(request));
  EXPECT_TRUE(markup.isText);
  EXPECT_EQ(markup.controlId, "KES_MENU_LEFT");
  ASSERT_TRUE(markup.caption.has_value());
  EXPECT_EQ(*markup.caption, "Kestrelon AntiVirus TRZ");
  EXPECT_EQ(markup.fontSize, 12);
  EXPECT_EQ(markup.minFontSize, 9);
  EXPECT_EQ(markup.textColor, 16777215);
  EXPECT_EQ(markup.width, 16);
  EXPECT_EQ(markup.background, SidebarBackground::Color);
  EXPECT_EQ(markup.backColor, 65280);
  EXPECT_EQ(markup.fontFace, "Tahoma");
  EXPECT_TRUE(markup.bold);
  EXPECT_FALSE(markup.italic);
  EXPECT_EQ(markup.gradient, SidebarGradient::TopToBottom);
  // With no ALIGN option, the alignment is Centre.
  EXPECT_EQ(markup.align, SidebarAlign::Centre);
}

// FSIZE is kept between 9 and 18, and a missing FSIZE gives 11. MINFONTSIZE defaults to 9 and
// never exceeds the font size: with FSIZE 10 and MINFONTSIZE 12 it becomes 10.
TEST(ParseSidebarCaption, ClampsSizesAndFallsBackOnDefaults) {
  struct Case {
    const char* caption;
    int32_t size, minSize;
  } cases[] = {
      {"{SIDEBAR:TEXT|FSIZE:5}", 9, 9},
      {"{SIDEBAR:TEXT|FSIZE:40}", 18, 9},
      {"{SIDEBAR:TEXT|FSIZE:10|MINFONTSIZE:12}", 10, 10},
      {"{SIDEBAR:TEXT}", 11, 9},
  };
  for (const auto& c : cases) {
    SidebarMarkup markup = ParseSidebarCaption(c.caption);
    EXPECT_EQ(markup.fontSize, c.size) << c.caption;
    EXPECT_EQ(markup.minFontSize, c.minSize) << c.caption;
  }
  // CAPTION as the last option gives no caption at all.
  EXPECT_FALSE(ParseSidebarCaption("{SIDEBAR:TEXT|CAPTION:last}").caption.has_value());
  // FONT:Verdana comes back as Arial.
  EXPECT_EQ(ParseSidebarCaption("{SIDEBAR:TEXT|FONT:Verdana}").fontFace, "Arial");
  // NONE and BACK on a text sidebar give the menu colour. BACK on a picture sidebar gives
  // PictureCorner, and the name after SIDEBAR: becomes the picture source.
  EXPECT_EQ(ParseSidebarCaption("{SIDEBAR:TEXT|BCOLOR:NONE}").background,
            SidebarBackground::MenuColor);
  EXPECT_EQ(ParseSidebarCaption("{SIDEBAR:TEXT|BCOLOR:BACK}").background,
            SidebarBackground::MenuColor);
  EXPECT_EQ(ParseSidebarCaption("{SIDEBAR:picLogo|BCOLOR:BACK}").background,
            SidebarBackground::PictureCorner);
  EXPECT_EQ(ParseSidebarCaption("{SIDEBAR:picLogo|BCOLOR:BACK}").pictureSource, "picLogo");
  // For a repeated ALIGN or Gradient, the later value wins.
  EXPECT_EQ(ParseSidebarCaption("{SIDEBAR:TEXT|ALIGN:Bottom|ALIGN:Top}").align, SidebarAlign::Top);
  EXPECT_EQ(ParseSidebarCaption("{SIDEBAR:TEXT|Gradient|Gradient:Reverse}").gradient,
            SidebarGradient::BottomToTop);
  // A negative FCOLOR reads as 0.
  EXPECT_EQ(ParseSidebarCaption("{SIDEBAR:TEXT|FCOLOR:-4}").textColor, 0);
}

}  // namespace
}  // namespace kestrelon::ui
