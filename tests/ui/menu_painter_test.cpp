#include "ui/menu/menu_painter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <functional>

#include "ui/menu/sidebar_layout.h"
#include "ui_test_app.h"

namespace kestrelon::ui {
namespace {

using testing::App;

constexpr QRgb MenuGray = 0xFFC0C0C0;
constexpr QRgb Black = 0xFF000000;
constexpr QRgb White = 0xFFFFFFFF;
constexpr QRgb Navy = 0xFF000080;
constexpr QRgb Shadow = 0xFF808080;
constexpr QRgb Light3D = 0xFFDFDFDF;
constexpr QRgb Gray = 0xFF646464;
constexpr QRgb Red = 0xFFFF0000;

QPalette FixedPalette() {
  QPalette palette;
  palette.setColor(QPalette::Window, MenuGray);
  palette.setColor(QPalette::WindowText, Black);
  palette.setColor(QPalette::Highlight, Navy);
  palette.setColor(QPalette::HighlightedText, White);
  palette.setColor(QPalette::Dark, Shadow);
  palette.setColor(QPalette::Light, White);
  palette.setColor(QPalette::Midlight, Light3D);
  palette.setColor(QPalette::Disabled, QPalette::WindowText, Gray);
  return palette;
}

// A popup with icons and a 16-pixel sidebar: icon column 28, sidebar edge 19, text at 47.
PanelGeometry WithIconsAndSidebar() {
  PanelValues panel;
  panel.iconColumn = 23;
  panel.sidebarWidth = 16;
  panel.hotKeyEdge = 80;
  return GeometryOf(panel);
}

ItemRecord Item(std::string caption, int32_t status = 0, int32_t icon = 0) {
  ItemRecord item;
  item.caption = std::move(caption);
  item.status = static_cast<uint8_t>(status);
  item.icon = icon;
  return item;
}

struct Canvas {
  explicit Canvas(int width = 160, int height = 20) : image(width, height, QImage::Format_RGB32) {
    App();
    image.fill(MenuGray);
  }
  void Paint(const std::function<void(MenuPainter&)>& draw) {
    QPainter painter(&image);
    MenuPainter menuPainter(painter, palette, fonts);
    draw(menuPainter);
  }
  void DrawItem(const ItemRecord& item, ItemState state, const ItemIcon* icon = nullptr,
                int height = 20) {
    Paint([&](MenuPainter& p) {
      p.DrawItem(item, WithIconsAndSidebar(), QRect(0, 0, image.width(), height), state, icon);
    });
  }
  QRgb At(int x, int y) const { return image.pixel(x, y); }
  int Count(QRgb color, QRect area) const {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) count += At(x, y) == color;
    return count;
  }
  int Ink(QRect area) const { return area.width() * area.height() - Count(MenuGray, area); }
  QImage image;
  QPalette palette = FixedPalette();
  MenuFonts fonts = MenuFonts::From(QFont("DejaVu Sans", 9), 15);
};

ItemIcon RedIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::red);
  return {pixmap, PictureKind::Icon, 0};
}

TEST(MenuPainter, TheHotItemGetsTheBarAndARaisedIconFrame) {
  Canvas canvas;
  const ItemIcon icon = RedIcon();
  canvas.DrawItem(Item("Scan", 0, 1), {.selected = true}, &icon);
  EXPECT_EQ(canvas.At(44, 10), MenuGray);  // the bar starts at text x - 2
  EXPECT_EQ(canvas.At(45, 10), Navy);
  EXPECT_EQ(canvas.At(159, 10), Navy);
  EXPECT_EQ(canvas.At(31, 10), Red);  // the icon at sidebar edge + 4, centred
  EXPECT_EQ(canvas.At(23, 2), Red);   // 16 x 16 from (23, 2)
  EXPECT_EQ(canvas.At(38, 17), Red);
  EXPECT_EQ(canvas.At(22, 10), MenuGray);
  EXPECT_EQ(canvas.At(21, 10), White);   // raised frame: light left and top,
  EXPECT_EQ(canvas.At(30, 0), White);    //
  EXPECT_EQ(canvas.At(40, 10), Shadow);  // shadow right and bottom
  EXPECT_EQ(canvas.At(30, 19), Shadow);

  canvas.DrawItem(Item("Scan", 0, 1), {}, &icon);  // the selection moves away
  EXPECT_EQ(canvas.At(21, 10), MenuGray);
  EXPECT_EQ(canvas.At(40, 10), MenuGray);
  EXPECT_EQ(canvas.At(100, 10), MenuGray);
  EXPECT_GT(canvas.Count(Black, QRect(47, 0, 60, 20)), 0);  // the text in the menu text colour
}

TEST(MenuPainter, ACheckedItemWithoutIconGetsASunkenBoxAndAMark) {
  Canvas canvas;
  canvas.DrawItem(Item("Sounds"), {.checked = true});
  EXPECT_EQ(canvas.At(25, 12), Light3D);  // box from the sidebar edge to text x - 5
  EXPECT_EQ(canvas.At(19, 10), Shadow);   // sunken: shadow left and top,
  EXPECT_EQ(canvas.At(30, 0), Shadow);
  EXPECT_EQ(canvas.At(42, 10), White);  // light right and bottom
  EXPECT_EQ(canvas.At(30, 18), White);
  // The mark starts at sidebar edge + 7, six rows down, and leaves out its end point.
  EXPECT_EQ(canvas.At(26, 10), Black);
  EXPECT_EQ(canvas.At(29, 11), Black);
  EXPECT_EQ(canvas.At(32, 7), Black);
  EXPECT_EQ(canvas.At(32, 6), Light3D);
  EXPECT_EQ(canvas.Count(Black, QRect(19, 0, 24, 19)), 14);
}

TEST(MenuPainter, SeparatorsAreEtchedLinesAroundTheirTitle) {
  struct Case {
    const char* label;
    ItemRecord item;
    bool checked;
    int row;  // of the upper line, -1 for none
    QRgb upper, lower;
  } cases[] = {
      {"untitled", Item("", StatusSeparator), false, 2, Shadow, White},
      {"untitled raised", Item("", StatusSeparator | StatusRaised), false, 2, White, Shadow},
      {"titled", Item("Scan System", StatusSeparator), false, 8, Shadow, White},
      {"titled raised", Item("Scan System", StatusSeparator | StatusRaised), false, 8, White,
       Shadow},
      {"checked", Item("Scan System", StatusSeparator), true, -1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Canvas canvas;
    canvas.DrawItem(c.item, {.checked = c.checked}, nullptr, c.item.caption.empty() ? 6 : 17);
    const int row = c.row < 0 ? 8 : c.row;
    // The lines run from sidebar edge + 4 to the right edge - 4.
    EXPECT_EQ(canvas.At(22, row), MenuGray);
    EXPECT_EQ(canvas.At(23, row), c.row < 0 ? MenuGray : c.upper);
    EXPECT_EQ(canvas.At(23, row + 1), c.row < 0 ? MenuGray : c.lower);
    EXPECT_EQ(canvas.At(155, row), c.row < 0 ? MenuGray : c.upper);
    EXPECT_EQ(canvas.At(156, row), MenuGray);
    if (c.item.caption.empty()) continue;
    // The title stands centred between the sidebar edge and the right edge, in the highlight
    // colour, with no line under it.
    const QRect title(19 + (160 - 19) / 2 - 10, 0, 20, 17);
    int navyInk = 0;  // the title's smoothed edges are shades between navy and the menu gray
    for (int y = title.top(); y <= title.bottom(); ++y)
      for (int x = title.left(); x <= title.right(); ++x)
        navyInk += qBlue(canvas.At(x, y)) > qRed(canvas.At(x, y)) + 32;
    EXPECT_GT(navyInk, 10);
    EXPECT_EQ(canvas.Count(Shadow, title) + canvas.Count(White, title), 0);
  }
}

TEST(MenuPainter, DefaultItemsAreBoldAndDisabledOnesEmbossed) {
  Canvas normal, bold, disabled;
  normal.DrawItem(Item("Default System Scan"), {});
  bold.DrawItem(Item("Default System Scan", StatusDefault), {});
  const QRect text(47, 0, 113, 20);
  EXPECT_GT(bold.Ink(text), normal.Ink(text) * 11 / 10);

  // White text with a gray copy one pixel up and left; the mouse over it changes nothing.
  disabled.DrawItem(Item("Default System Scan"), {.selected = true, .disabled = true});
  EXPECT_GT(disabled.Count(White, text), 0);
  EXPECT_GT(disabled.Count(Gray, text), 0);
  EXPECT_EQ(disabled.Count(Black, text) + disabled.Count(Navy, disabled.image.rect()), 0);
}

TEST(MenuPainter, ADisabledIconIsEmbossedInHighlightAndShadow) {
  Canvas canvas;
  const ItemIcon icon = RedIcon();
  canvas.DrawItem(Item("Scan", 0, 1), {.disabled = true}, &icon);
  // Red is dark in its green and blue bytes: those come from the brushes, red stays.
  EXPECT_EQ(canvas.At(30, 10), qRgb(0xC0 | 0x80, 0x80, 0x80));
  EXPECT_EQ(canvas.At(39, 18), qRgb(0xC0, 0xFF, 0xFF));  // the highlight copy, a pixel lower
  EXPECT_EQ(canvas.Count(Red, canvas.image.rect()), 0);
}

TEST(MenuPainter, TheSidebarBandIsTheGradientWithItsText) {
  Canvas canvas(40, 120);
  PanelValues panel;
  panel.sidebarWidth = 23;
  panel.height = 100;
  panel.backColor = Rgb(0, 255, 0);
  panel.textColor = Rgb(255, 255, 255);
  panel.sidebarFlags = SidebarIsText | SidebarGradientDown;
  panel.sidebarFont = {"DejaVu Sans", 16, true, false, false};
  panel.sidebarExtent = PackHalves(19, 80);
  canvas.Paint([&](MenuPainter& p) { p.DrawSidebar(panel, "Kes", nullptr); });
  const std::vector<uint32_t> rows = GradientRows(Rgb(0, 255, 0), 100, false);
  for (int y : {0, 50, 99}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(canvas.At(0, y), qRgb(0, GreenOf(rows[std::size_t(y)]), 0));
    EXPECT_EQ(canvas.At(22, y), qRgb(0, GreenOf(rows[std::size_t(y)]), 0));
    EXPECT_EQ(canvas.At(23, y), MenuGray);
  }
  EXPECT_EQ(canvas.At(0, 100), MenuGray);
  EXPECT_GT(canvas.Count(White, QRect(0, 0, 23, 100)), 20);  // the title, white
  EXPECT_EQ(canvas.Count(White, QRect(0, 0, 23, 10)), 0);    // centred: nothing at the ends
  EXPECT_EQ(canvas.Count(White, QRect(0, 90, 23, 10)), 0);

  Canvas pictured(40, 60);
  QPixmap red(40, 100);
  red.fill(Qt::red);
  panel.sidebarFlags = SidebarIsPicture | SidebarPictureIsBitmap;
  panel.height = 50;
  panel.sidebarWidth = 32;
  panel.backColor = Rgb(0, 0, 255);
  panel.textColor = uint32_t(PackHalves(20, 50));
  panel.sidebarExtent = PackHalves(6, 0);
  pictured.Paint([&](MenuPainter& p) { p.DrawSidebar(panel, "", &red); });
  EXPECT_EQ(pictured.At(5, 10), qRgb(0, 0, 255));
  EXPECT_EQ(pictured.At(6, 10), Red);
  EXPECT_EQ(pictured.At(25, 49), Red);
  EXPECT_EQ(pictured.At(26, 10), qRgb(0, 0, 255));
}

}  // namespace
}  // namespace kestrelon::ui
