/*
 * Writes and reads the sidebar caption: a "{SIDEBAR:" prefix, a kind, then "|KEY:value" options
 * and a closing brace. MakeSidebarCaption emits every numeric option and only the flags that are
 * set. ParseSidebarCaption looks for each keyword anywhere in the options, ignoring case, and
 * keeps the SidebarMarkup default for any keyword that is absent. It bounds the font sizes it
 * reads, makes the text colour non-negative, and chooses the background from a keyword or a
 * number.
 */
#include "sidebar_caption.h"

#include <algorithm>
#include <cstdlib>

#include "markup_text.h"

namespace kestrelon::ui {

namespace {

constexpr std::string_view SidebarPrefix = "{SIDEBAR:";
constexpr std::string_view IdOption = "|ID:";
constexpr std::string_view BackColorOption = "|BCOLOR:";

// A font size below the smallest is taken as the fallback; one above the largest as the largest.
constexpr int32_t SmallestFontSize = 7;
constexpr int32_t FallbackFontSize = 9;
constexpr int32_t LargestFontSize = 18;

int32_t Value(SidebarGradient gradient) { return static_cast<int32_t>(gradient); }
int32_t Value(SidebarAlign align) { return static_cast<int32_t>(align); }

// The text after `option` up to the next "|", or nullopt when the option is absent or is the
// last one (no "|" follows it).
std::optional<std::string_view> DelimitedValue(std::string_view options, std::string_view option) {
  auto at = FindNoCase(options, option);
  if (at == std::string_view::npos) return std::nullopt;
  auto from = at + option.size();
  auto end = options.find('|', from);
  if (end == std::string_view::npos) return std::nullopt;
  return options.substr(from, end - from);
}

// Unlike DelimitedValue, this also reads the last option, because it hands everything after the
// keyword to LeadingNumber and needs no closing "|".
std::optional<int32_t> NumberValue(std::string_view options, std::string_view option) {
  auto at = FindNoCase(options, option);
  if (at == std::string_view::npos) return std::nullopt;
  return LeadingNumber(options.substr(at + option.size()));
}

}  // namespace

std::string MakeSidebarCaption(SidebarCaptionRequest& request) {
  // The request is corrected in place, so the caller sees the values actually written.
  if (request.width < 0) request.width = DefaultSidebarWidth;
  if (request.backColor < -1) request.backColor = -1;
  std::string caption = "{SIDEBAR:TEXT|ID:" + request.controlName + "|CAPTION:" + request.caption +
                        "|FSIZE:" + std::to_string(request.fontSize) +
                        "|MINFONTSIZE:" + std::to_string(request.minFontSize) +
                        "|FCOLOR:" + std::to_string(request.textColor) +
                        "|WIDTH:" + std::to_string(request.width) +
                        "|BCOLOR:" + std::to_string(request.backColor);
  if (!request.fontFace.empty()) caption += "|FONT:" + request.fontFace;
  if (request.bold) caption += "|Bold";
  if (request.underline) caption += "|Underline";
  if (request.italic) caption += "|Italic";
  const int32_t gradient = std::abs(request.gradient);  // either sign asks for it
  if (gradient == Value(SidebarGradient::TopToBottom)) caption += "|Gradient";
  if (gradient == Value(SidebarGradient::BottomToTop)) caption += "|Gradient:Reverse";
  // Any alignment other than 1 or 2 writes nothing and reads back as centred.
  if (request.alignment == Value(SidebarAlign::Top)) caption += "|ALIGN:Top";
  if (request.alignment == Value(SidebarAlign::Bottom)) caption += "|ALIGN:Bottom";
  caption += "}";
  return caption;
}

bool IsSidebarCaption(std::string_view caption) { return StartsWithNoCase(caption, SidebarPrefix); }

SidebarMarkup ParseSidebarCaption(std::string_view caption) {
  SidebarMarkup markup;
  // Example: "{SIDEBAR:TEXT|ID:Side|FSIZE:12}" gives kind "TEXT" and options "|ID:Side|FSIZE:12".
  // The options keep their leading "|", so keywords, which start with "|", also match the first
  // option.
  if (!caption.empty() && caption.back() == '}') caption.remove_suffix(1);
  auto colon = caption.find(':');
  std::string_view rest =
      colon == std::string_view::npos ? std::string_view{} : caption.substr(colon + 1);
  auto bar = rest.find('|');
  std::string_view kind = rest.substr(0, bar);
  std::string_view options = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar);

  // The size check accepts only the exact kind TEXT; a longer kind that starts with those letters
  // becomes a picture source.
  markup.isText = StartsWithNoCase(kind, "TEXT") && kind.size() == 4;
  if (!markup.isText) markup.pictureSource = std::string(kind);
  if (auto id = FindNoCase(options, IdOption); id != std::string_view::npos) {
    auto from = id + IdOption.size();
    auto end = options.find('|', from);
    // The ID runs to the next "|" or to the end of the options, with blanks trimmed.
    markup.controlId = std::string(
        TrimBlanks(options.substr(from, end == std::string_view::npos ? end : end - from)));
  }
  if (auto text = DelimitedValue(options, "|CAPTION:")) markup.caption = std::string(*text);

  // Example: FSIZE 5 reads as 9, 20 as 18, and 12 stays 12.
  if (auto size = NumberValue(options, "|FSIZE:"))
    markup.fontSize =
        *size < SmallestFontSize ? FallbackFontSize : std::min(*size, LargestFontSize);
  if (auto size = NumberValue(options, "|MINFONTSIZE:"))
    markup.minFontSize = *size < SmallestFontSize ? FallbackFontSize : *size;
  // The minimum never exceeds the size: FSIZE 8 with the default minimum of 9 leaves a minimum of
  // 8.
  markup.minFontSize = std::min(markup.minFontSize, markup.fontSize);
  if (auto color = NumberValue(options, "|FCOLOR:")) markup.textColor = std::max(*color, 0);
  if (auto width = NumberValue(options, "|WIDTH:")) markup.width = *width;

  if (auto at = FindNoCase(options, BackColorOption); at != std::string_view::npos) {
    std::string_view value = options.substr(at + BackColorOption.size());
    // BACK means the picture's corner colour for a picture and the menu colour for a text. A
    // number other than -1 is an explicit colour, and anything else keeps the menu colour.
    if (StartsWithNoCase(value, "NONE")) {
      markup.background = SidebarBackground::MenuColor;
    } else if (StartsWithNoCase(value, "BACK")) {
      markup.background =
          markup.isText ? SidebarBackground::MenuColor : SidebarBackground::PictureCorner;
    } else if (int32_t color = LeadingNumber(value); color != -1) {
      markup.background = SidebarBackground::Color;
      markup.backColor = color;
    }
  }
  if (auto at = FindNoCase(options, "|FONT:"); at != std::string_view::npos) {
    auto face = DelimitedValue(options.substr(at), "|FONT:");
    markup.fontFace = face ? std::string(*face) : "Arial";
  }
  markup.bold = ContainsNoCase(options, "|Bold");
  markup.italic = ContainsNoCase(options, "|Italic");
  markup.underline = ContainsNoCase(options, "|Underline");
  // Reverse is tested first because "|Gradient" also matches inside "|Gradient:Reverse".
  if (ContainsNoCase(options, "|Gradient:Reverse")) {
    markup.gradient = SidebarGradient::BottomToTop;
  } else if (ContainsNoCase(options, "|Gradient")) {
    markup.gradient = SidebarGradient::TopToBottom;
  }
  // Top wins when both alignments are present.
  if (ContainsNoCase(options, "|ALIGN:Top")) {
    markup.align = SidebarAlign::Top;
  } else if (ContainsNoCase(options, "|ALIGN:Bottom")) {
    markup.align = SidebarAlign::Bottom;
  }
  return markup;
}

}  // namespace kestrelon::ui
