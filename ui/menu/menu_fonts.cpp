/*
 * Builds the menu fonts from the window's menu font and screen density, and measures item and
 * sidebar text with Qt's font metrics for popup preparation.
 */
#include "menu_fonts.h"

#include <QFontMetrics>
#include <QScreen>
#include <algorithm>

#include "qt_text.h"
#include "sidebar_layout.h"

namespace kestrelon::ui {

namespace {

constexpr double TitleTwips = 150;
constexpr double TwipsPerInch = 1440;

}  // namespace

MenuFonts MenuFonts::From(const QFont& menuFont, double twipsPerPixelY) {
  MenuFonts fonts{menuFont, menuFont, menuFont};
  fonts.bold.setWeight(QFont::ExtraBold);  // weight 800
  fonts.title.setFamily("Tahoma");
  // At 96 dpi this is 150 / 15 = 10 pixels; the floor of 1 keeps a very coarse density from giving
  // size 0.
  fonts.title.setPixelSize(std::max(1, RoundHalfEven(TitleTwips / twipsPerPixelY)));
  return fonts;
}

const QFont& MenuFonts::Of(MenuFontKind kind) const {
  switch (kind) {
    case MenuFontKind::Bold: return bold;
    case MenuFontKind::Title: return title;
    case MenuFontKind::Menu: break;
  }
  return menu;
}

double TwipsPerPixelY(const QWidget& widget) {
  const QScreen* screen = widget.screen();
  // No screen, or a density of 0 or less, counts as 96, giving 15.
  const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
  return TwipsPerInch / (dpi > 0 ? dpi : 96.0);
}

QFont SidebarQFont(const SidebarFont& font) {
  QFont qfont(QString::fromStdString(font.face));
  qfont.setPixelSize(std::max(1, font.pixelHeight));
  if (font.bold) qfont.setWeight(QFont::ExtraBold);
  qfont.setItalic(font.italic);
  qfont.setUnderline(font.underline);
  return qfont;
}

TextExtent QtTextMeasurer::MenuText(MenuFontKind font, std::string_view text) {
  const QSize size = QFontMetrics(fonts_.Of(font))
                         .size(Qt::TextSingleLine | Qt::TextShowMnemonic, ToQString(text));
  return {size.width(), size.height()};
}

TextExtent QtTextMeasurer::SidebarText(const SidebarFont& font, std::string_view text) {
  const QFontMetrics metrics(SidebarQFont(font));
  const QStringList lines = ToQString(text).split("\r\n");
  int longest = 0;
  for (const QString& line : lines) longest = std::max(longest, metrics.horizontalAdvance(line));
  return {longest, static_cast<int32_t>(lines.size()) * metrics.height()};
}

}  // namespace kestrelon::ui
