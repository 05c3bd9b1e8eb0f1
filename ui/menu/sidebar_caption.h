// The sidebar caption: one menu item whose caption starts "{SIDEBAR:" declares a vertical band
// along the popup's left edge, a rotated text over a plain or gradient background, or a picture.
#ifndef KESTRELON_UI_MENU_SIDEBAR_CAPTION_H
#define KESTRELON_UI_MENU_SIDEBAR_CAPTION_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelon::ui {

enum class SidebarGradient : int32_t { None = 0, TopToBottom = 1, BottomToTop = 2 };
enum class SidebarAlign : int32_t { Centre = 0, Top = 1, Bottom = 2 };

// What a caption that leaves them out gets: the band's width and the font sizes, in points.
inline constexpr int16_t DefaultSidebarWidth = 32;
inline constexpr int16_t DefaultSidebarFontSize = 11;
inline constexpr int16_t DefaultSidebarMinFontSize = 9;

// What a host asks for. Colours are 0x00BBGGRR; a background of -1 means the menu colour.
struct SidebarCaptionRequest {
  std::string controlName;
  std::string caption;
  std::string fontFace;
  int16_t fontSize = DefaultSidebarFontSize;
  int16_t minFontSize = DefaultSidebarMinFontSize;
  int32_t textColor = 0;
  int32_t backColor = -1;
  int32_t gradient = 0;   // 1 or -1 top to bottom, 2 or -2 bottom to top
  int32_t alignment = 0;  // 1 top, 2 bottom, else centred
  bool bold = false;
  bool underline = false;
  bool italic = false;
  int16_t width = DefaultSidebarWidth;
};

// Builds the caption. A negative width becomes DefaultSidebarWidth and a background below -1
// becomes -1, in the request too.
std::string MakeSidebarCaption(SidebarCaptionRequest& request);

// How the sidebar's background is chosen.
enum class SidebarBackground { MenuColor, PictureCorner, Color };

struct SidebarMarkup {
  bool isText = false;                 // kind "TEXT"
  std::string pictureSource;           // otherwise: a picture handle number or a control name
  std::string controlId;               // "|ID:"
  std::optional<std::string> caption;  // "|CAPTION:" followed by another option
  int32_t fontSize = DefaultSidebarFontSize;
  int32_t minFontSize = DefaultSidebarMinFontSize;
  int32_t textColor = 0;
  int32_t width = DefaultSidebarWidth;
  SidebarBackground background = SidebarBackground::MenuColor;
  int32_t backColor = 0;  // when background is Color
  std::string fontFace = "Arial";
  bool bold = false;
  bool italic = false;
  bool underline = false;
  SidebarGradient gradient = SidebarGradient::None;
  SidebarAlign align = SidebarAlign::Centre;
};

// True when the caption declares a sidebar.
bool IsSidebarCaption(std::string_view caption);

// Reads a sidebar caption by its grammar (keywords in any letter case, a final "}" dropped).
SidebarMarkup ParseSidebarCaption(std::string_view caption);

}  // namespace kestrelon::ui

#endif
