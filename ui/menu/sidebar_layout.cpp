/*
 * Turns a parsed sidebar caption into the sidebar fields of PanelValues. BuildSidebar clears those
 * fields, then either fits the text with ParseSidebarText and records it with SetTextSidebar, or
 * looks up the window's picture control and scales it with SetPictureSidebar. Any failure clears
 * the fields again and leaves only the options text in the caption. The text runs along the
 * popup's height, so its line length is measured against that height less the end margin.
 * GradientRows and the font-height conversion are standalone helpers for the drawing.
 */
#include "sidebar_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "markup_text.h"
#include "ui/meter/system_color.h"

namespace kestrelon::ui {

namespace {

constexpr std::string_view LineBreak = "\r\n";
constexpr std::string_view OptionalBreak = "<BR>";
// Stands for "<BR0>" while fitting: measured as a blank, never split at.
constexpr std::string_view NoBreakBlank = "\xC2\xA0";

constexpr double TwipsPerPoint = 20;
// How fast a gradient darkens, row by row, in each direction.
constexpr double DownwardDarkening = 2.0;
constexpr double UpwardDarkening = 0.85;
constexpr int32_t ChannelMax = 255;

std::string ShowBreaksAsBlanks(std::string_view text) {
  return ReplaceAllNoCase(text, OptionalBreak, " ");
}

// Each call turns only the first "<BR>", in any letter case, into a real line break; the fitting
// loop calls it until none is left.
bool TakeFirstOptionalBreak(std::string& text) {
  const std::size_t at = FindNoCase(text, OptionalBreak);
  if (at == std::string::npos) return false;
  text.replace(at, OptionalBreak.size(), LineBreak);
  return true;
}

// Breaks the text at the first blank from about its middle on, or at its first blank.
bool SplitAtMiddleBlank(std::string& text) {
  // Example: "AB CD EF" (8 bytes) is searched from 3 and breaks at 5, giving "AB CD\r\nEF". The
  // next call finds no blank from 3 on and falls back to the first blank, giving "AB\r\nCD\r\nEF".
  const std::size_t from = text.size() / 2 >= 1 ? text.size() / 2 - 1 : 0;
  std::size_t at = text.find(' ', from);
  if (at == std::string::npos) at = text.find(' ');
  if (at == std::string::npos) return false;
  text.replace(at, 1, LineBreak);
  return true;
}

bool IsNumber(std::string_view text) {
  text = TrimBlanks(text);
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
}

void SetTextSidebar(const SidebarMarkup& markup, const FittedSidebarText& fitted,
                    PanelValues& values) {
  int32_t width = markup.width;
  // Example: width 32 with a text 30 thick leaves only 28 beside the side room, so the band grows
  // to 34.
  if (width - SidebarTextSideRoom < fitted.thickness)
    width = fitted.thickness + SidebarTextSideRoom;
  values.sidebarWidth = width;
  values.sidebarFlags = SidebarIsText;
  if (markup.gradient == SidebarGradient::BottomToTop) values.sidebarFlags |= SidebarGradientUp;
  if (markup.gradient == SidebarGradient::TopToBottom) values.sidebarFlags |= SidebarGradientDown;
  if (markup.align == SidebarAlign::Bottom) values.sidebarFlags |= SidebarAlignBottom;
  if (markup.align == SidebarAlign::Top) values.sidebarFlags |= SidebarAlignTop;
  values.textColor = static_cast<uint32_t>(markup.textColor);
  // Thickness goes in the low half and the longest line in the high half.
  values.sidebarExtent = PackHalves(fitted.thickness, fitted.longestLine);
  values.longestLine = fitted.longestLine;
  values.sidebarFont = fitted.font;
  values.sidebarItem = 1;
  values.backColor = markup.background == SidebarBackground::Color
                         ? static_cast<uint32_t>(markup.backColor)
                         : SystemMenu;
}

// A picture wider or taller than its band is scaled down by the smaller of the two ratios.
bool SetPictureSidebar(const SidebarMarkup& markup, const SidebarPicture& picture,
                       PanelValues& values) {
  const int32_t width = markup.width;
  const int32_t height = values.height;
  if (picture.handle == 0 || picture.width <= 0 || picture.height <= 0 || width <= 0 || height <= 0)
    return false;
  int32_t w = picture.width;
  int32_t h = picture.height;
  if (w > width || h > height) {
    // Example: a 64 by 64 picture in a band 32 wide on a popup 200 high scales by min(0.5, 3.125)
    // = 0.5 to 32 by 32, centred at offsets 0 and 84.
    const double scale = std::min(double(width) / w, double(height) / h);
    w = RoundHalfEven(w * scale);
    h = RoundHalfEven(h * scale);
  }
  values.sidebarWidth = width;
  values.sidebarFlags = SidebarIsPicture | SidebarPictureIsBitmap;
  values.sidebarItem = picture.handle;
  // For a picture, the text colour field carries its scaled size and the extent field its centring
  // offsets.
  values.textColor = static_cast<uint32_t>(PackHalves(w, h));
  values.sidebarExtent = PackHalves((width - w) / 2, (height - h) / 2);
  switch (markup.background) {
    case SidebarBackground::Color:
      values.backColor = static_cast<uint32_t>(markup.backColor);
      break;
    case SidebarBackground::PictureCorner: values.backColor = picture.cornerColor; break;
    case SidebarBackground::MenuColor: values.backColor = SystemMenu; break;
  }
  return true;
}

void ClearSidebar(PanelValues& values) {
  values.sidebarWidth = 0;
  values.sidebarItem = 0;
  values.sidebarFlags = 0;
  values.sidebarExtent = 0;
  values.sidebarFont = {};
}

}  // namespace

int32_t RoundHalfEven(double value) {
  return static_cast<int32_t>(std::nearbyint(value));  // the default rounding mode: to even
}

int32_t SidebarFontHeight(int32_t points, double twipsPerPixel) {
  // Example: 11 points at 15 twips per pixel give 220 / 15 = 14.67, rounded to 15 pixels.
  return RoundHalfEven(points * TwipsPerPoint / twipsPerPixel);
}

std::optional<FittedSidebarText> ParseSidebarText(const SidebarMarkup& markup, int32_t popupHeight,
                                                  TextMeasurer& measurer) {
  if (!markup.caption) return std::nullopt;
  // "<BR!>" is a forced line break, present at every size and never undone by the fitting.
  std::string text = ReplaceAllNoCase(*markup.caption, "<BR!>", LineBreak);
  text = ReplaceAllNoCase(text, "<BR0>", NoBreakBlank);

  FittedSidebarText fitted;
  fitted.font.face = markup.fontFace;
  fitted.font.bold = markup.bold;
  fitted.font.italic = markup.italic;
  fitted.font.underline = markup.underline;
  const int32_t available = popupHeight - SidebarTextEndMargin;
  int32_t size = markup.fontSize;
  std::string work = text;
  bool splitting = false;
  // Every round takes a break, a point of size or a blank, so the loop ends.
  for (;;) {
    fitted.font.pixelHeight = SidebarFontHeight(size, measurer.TwipsPerPixelY());
    // Optional breaks not yet taken are measured as blanks.
    const TextExtent extent = measurer.SidebarText(fitted.font, ShowBreaksAsBlanks(work));
    if (extent.width <= available) {
      fitted.thickness = extent.height;
      fitted.longestLine = extent.width;
      break;
    }
    // Optional breaks are taken one per round at this size. Once none is left, the text is
    // restored and the size drops one point. Blanks are split only at the minimum size.
    if (TakeFirstOptionalBreak(work)) continue;
    if (size > markup.minFontSize) {
      work = text;
      --size;
      continue;
    }
    if (!splitting) {
      splitting = true;
      // Splitting restarts once from the unbroken text. Later rounds keep their splits and take
      // the optional breaks again before splitting further.
      work = text;
    }
    if (!SplitAtMiddleBlank(work)) return std::nullopt;
  }
  // Optional breaks still untaken and no-break blanks are both shown as plain blanks.
  fitted.displayText = ReplaceAllNoCase(ShowBreaksAsBlanks(work), NoBreakBlank, " ");
  return fitted;
}

void BuildSidebar(MenuHost* owner, std::string& caption, PanelValues& values,
                  TextMeasurer& measurer) {
  std::string_view body = caption;
  if (!body.empty() && body.back() == '}') body.remove_suffix(1);
  const std::size_t colon = body.find(':');
  // The fallback caption is everything after the first colon, kind included, with the final "}"
  // dropped.
  const std::string options(colon == std::string_view::npos ? std::string_view{}
                                                            : body.substr(colon + 1));
  const SidebarMarkup markup = ParseSidebarCaption(caption);
  // Cleared first, so a build that stops midway still ends with zero width and item after the
  // second clear.
  ClearSidebar(values);
  bool built = false;
  try {
    if (markup.isText) {
      if (auto fitted = ParseSidebarText(markup, values.height, measurer)) {
        SetTextSidebar(markup, *fitted, values);
        caption = fitted->displayText;
        built = true;
      }
    } else if (owner && !IsNumber(markup.pictureSource)) {
      // A number would be a picture handle of another program's making; only the window's
      // own picture controls can be shown.
      if (auto picture = owner->ControlPicture(TrimBlanks(markup.pictureSource)))
        built = SetPictureSidebar(markup, *picture, values);
      // A built picture sidebar has no display text, so the caption holds the options.
      if (built) caption = options;
    }
  } catch (const MenuStoreError&) {
    built = false;  // a measure too large for its field: the popup goes without a sidebar
  }
  if (!built) {
    ClearSidebar(values);
    caption = options;
    return;
  }
  // Only a built sidebar widens the panel.
  values.width += values.sidebarWidth;
}

void SidebarCaptionFromControl(const MenuStore& store, MenuHost* owner) {
  if (!owner) return;
  const std::string& caption = store.OriginalCaption();
  // This reads the current record's original caption, so that record must be the sidebar item's,
  // as it is when NoteSidebarItem calls it. Only text sidebars go on to reapply a control caption.
  if (!ContainsNoCase(caption, "SIDEBAR:TEXT")) return;
  const std::string id = ParseSidebarCaption(caption).controlId;
  if (!id.empty()) owner->ReapplyControlCaption(id);
}

std::vector<uint32_t> GradientRows(uint32_t color, int32_t bottom, bool reverse) {
  if (bottom < 0) return {};
  std::vector<uint32_t> rows(static_cast<std::size_t>(bottom) + 1);
  const double factor = reverse ? UpwardDarkening : DownwardDarkening;
  int32_t red = RedOf(color);
  int32_t green = GreenOf(color);
  int32_t blue = BlueOf(color);
  for (int32_t step = 0; step <= bottom; ++step) {
    const int32_t y = reverse ? bottom - step : step;
    // Darkening accumulates, because each row subtracts from the previous row's channels. Example,
    // downward with bottom 4 and a channel of 200: steps 0, 0, 1, 2, 2 give 200, 200, 199, 197,
    // 195.
    const int32_t darker = bottom == 0 ? 0 : RoundHalfEven(factor * y / bottom);
    // Each channel is clamped to 0..255 at every step, so it cannot wrap.
    red = std::clamp(red - darker, 0, ChannelMax);
    green = std::clamp(green - darker, 0, ChannelMax);
    blue = std::clamp(blue - darker, 0, ChannelMax);
    rows[static_cast<std::size_t>(y)] =
        Rgb(static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue));
  }
  return rows;
}

}  // namespace kestrelon::ui
