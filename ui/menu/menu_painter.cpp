#include "menu/menu_painter.h"

#include <QFontMetrics>

#include "menu/qt_text.h"
#include "menu/sidebar_layout.h"
#include "meter/ole_color.h"

namespace kestrelon::ui {

namespace {

constexpr int32_t IconSize = 16;
constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;
constexpr int ItemTextFlags = TextFlags | Qt::TextShowMnemonic;
constexpr int32_t NarrowIconColumn = 18;  // icon column of a popup without icons

// Text part and shortcut part of an item's caption: the shortcut part runs from the blank
// before the shortcut, the text part up to and including that blank.
std::pair<std::string, std::string> SplitCaption(const ItemRecord& item) {
  const auto at = static_cast<std::size_t>(item.hotKeyPos);
  if (item.hotKeyPos <= 0 || at > item.caption.size()) return {item.caption, {}};
  std::string shortcut = item.caption.substr(at - 1);
  const std::size_t first = item.caption.find(shortcut);
  return {item.caption.substr(0, first + 1), std::move(shortcut)};
}

QImage WithColorTransparent(QImage image, QRgb key) {
  image = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if ((row[x] & RGB_MASK) == (key & RGB_MASK)) row[x] = 0;
    }
  }
  return image;
}

// An icon as such, a bitmap with its top-left colour left out unless its check state says to
// keep every pixel.
void DrawPicture(QPainter& painter, QPoint at, const QImage& image, const ItemIcon& icon) {
  if (icon.kind == PictureKind::Icon || icon.checkState == 2) {
    painter.drawImage(at, image);
  } else {
    painter.drawImage(at, WithColorTransparent(image, image.pixel(0, 0)));
  }
}

// Paints `brush` where the buffer is dark and keeps the target where it is white, bit by bit:
// target = (buffer AND target) OR (NOT buffer AND brush).
void PaintWhereDark(QPainter& painter, QPoint at, const QImage& buffer, const QColor& brush) {
  QImage inverse = buffer.convertToFormat(QImage::Format_RGB32);
  const QRgb paint = brush.rgb();
  for (int y = 0; y < inverse.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(inverse.scanLine(y));
    for (int x = 0; x < inverse.width(); ++x) row[x] = (~row[x] & paint & RGB_MASK) | 0xFF000000u;
  }
  const QPainter::CompositionMode mode = painter.compositionMode();
  painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
  painter.drawImage(at, buffer);
  painter.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
  painter.drawImage(at, inverse);
  painter.setCompositionMode(mode);
}

}  // namespace

PanelGeometry GeometryOf(const PanelValues& panel) {
  PanelGeometry geometry;
  geometry.iconColumn = panel.iconColumn != 0 ? panel.iconColumn + 5 : 0;
  geometry.sidebarEdge = panel.sidebarWidth != 0 ? panel.sidebarWidth + 3 : 0;
  geometry.textX = geometry.iconColumn + geometry.sidebarEdge;
  geometry.hotKeyEdge = panel.hotKeyEdge;
  return geometry;
}

QColor MenuPainter::Color(SystemColorIndex index) const { return SystemQColor(index, palette_); }

void MenuPainter::Plot(const QColor& color, std::initializer_list<QPoint> points) {
  const QPoint* from = points.begin();
  for (const QPoint* to = from + 1; to < points.end(); from = to++) {
    if (from->y() == to->y()) {
      const int left = std::min(from->x(), to->x() + 1);
      painter_.fillRect(left, from->y(), std::abs(to->x() - from->x()), 1, color);
    } else {
      const int top = std::min(from->y(), to->y() + 1);
      painter_.fillRect(from->x(), top, 1, std::abs(to->y() - from->y()), color);
    }
  }
}

void MenuPainter::DrawRect(const Box& box, const QColor& pen, const QColor& brush) {
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;
  if (width <= 0 || height <= 0) return;
  painter_.fillRect(box.left, box.top, width, height, brush);
  if (pen == brush) return;
  painter_.fillRect(box.left, box.top, width, 1, pen);
  painter_.fillRect(box.left, box.bottom - 1, width, 1, pen);
  painter_.fillRect(box.left, box.top, 1, height, pen);
  painter_.fillRect(box.right - 1, box.top, 1, height, pen);
}

std::pair<int32_t, int32_t> MenuPainter::DrawItemText(int32_t x, int32_t y, const Box& box,
                                                      const std::string& text,
                                                      const std::string& shortcut, int32_t edge,
                                                      const QColor& color, bool centred,
                                                      int32_t offset) {
  const QString line = ToQString(text);
  const int32_t width = QFontMetrics(painter_.font()).size(ItemTextFlags, line).width();
  int32_t left = x + offset;
  if (centred) left = offset + (box.right - offset - (box.left + width)) / 2;
  const int32_t right = box.left + width + left;
  painter_.setPen(color);
  constexpr int Room = 4096;
  painter_.drawText(QRect(left, y, Room, Room), ItemTextFlags, line);
  if (!shortcut.empty()) {
    painter_.drawText(QRect(left + edge - offset, y, Room, Room), ItemTextFlags,
                      ToQString(shortcut));
  }
  return {left, right};
}

void MenuPainter::Draw3DLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool visible,
                             bool sunken, bool lineOnly) {
  const QColor shadow = Color(SystemColorIndex::ButtonShadow);
  const QColor light = Color(SystemColorIndex::ButtonHighlight);
  const QColor menu = Color(SystemColorIndex::Menu);
  const QColor first = !visible ? menu : sunken ? shadow : light;
  const QColor second = !visible ? menu : sunken ? light : shadow;
  if (lineOnly) {
    Plot(first, {{x1 + 2, y1}, {x2 - 2, y1}});
    Plot(second, {{x1 + 2, y2}, {x2 - 2, y2}});
    return;
  }
  Plot(first, {{x1 + 2, y2}, {x1 + 2, y1}, {x2 - 2, y1}});
  Plot(second, {{x2 - 2, y1}, {x2 - 2, y2}, {x1 + 2, y2}});
}

// An etched line pair whose pixels run from `from` to just before `to`, in rows y and y + 1.
void MenuPainter::DrawEtchedLine(int32_t from, int32_t to, int32_t y, bool sunken) {
  if (to > from) Draw3DLine(from - 2, y, to + 2, y + 1, true, sunken, true);
}

void MenuPainter::DrawCheckMark(const Box& box, const QColor& color, int32_t x) {
  const int32_t b = x + 6;
  const int32_t t = box.top + 6;
  Plot(color, {{b + 1, t + 4},
               {b + 2, t + 4},
               {b + 2, t + 5},
               {b + 3, t + 5},
               {b + 3, t + 6},
               {b + 4, t + 6},
               {b + 4, t + 4},
               {b + 5, t + 4},
               {b + 5, t + 2},
               {b + 6, t + 2},
               {b + 6, t + 1},
               {b + 7, t + 1},
               {b + 7, t}});
}

// A disabled picture is embossed: drawn on white, then painted where it is dark, once in the
// 3D highlight one pixel down and right and once in the 3D shadow in place.
void MenuPainter::DrawItemIcon(const ItemIcon& icon, QPoint at, bool disabled) {
  if (icon.pixmap.isNull()) return;
  const QImage image =
      icon.pixmap.scaled(IconSize, IconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
          .toImage();
  if (!disabled) {
    DrawPicture(painter_, at, image, icon);
    return;
  }
  QImage buffer(IconSize, IconSize, QImage::Format_RGB32);
  buffer.fill(Qt::white);
  {
    QPainter onBuffer(&buffer);
    DrawPicture(onBuffer, QPoint(0, 0), image, icon);
  }
  PaintWhereDark(painter_, at + QPoint(1, 1), buffer, Color(SystemColorIndex::ButtonHighlight));
  PaintWhereDark(painter_, at, buffer, Color(SystemColorIndex::ButtonShadow));
}

// The platform draws this for an item that opens a submenu: a small triangle at the right.
void MenuPainter::DrawSubmenuArrow(const Box& box, const QColor& color) {
  const int32_t middle = (box.top + box.bottom) / 2;
  const int32_t left = box.right - 12;
  for (int32_t column = 0; column < 4; ++column)
    painter_.fillRect(left + column, middle - 3 + column, 1, 7 - 2 * column, color);
}

void MenuPainter::DrawItem(const ItemRecord& item, const PanelGeometry& geometry, const QRect& rect,
                           ItemState state, const ItemIcon* icon) {
  painter_.save();
  painter_.translate(rect.left(), 0);
  const Box box{0, rect.top(), rect.width(), rect.top() + rect.height()};
  painter_.setFont(fonts_.menu);
  if (item.status & StatusSeparator) {
    DrawSeparator(item, geometry, box, state.checked);
  } else {
    DrawOrdinaryItem(item, geometry, box, state, icon);
  }
  painter_.restore();
}

void MenuPainter::DrawOrdinaryItem(const ItemRecord& item, const PanelGeometry& geometry,
                                   const Box& box, ItemState state, const ItemIcon* icon) {
  const bool selected = state.selected && !state.disabled;
  const QColor back = Color(selected ? SystemColorIndex::Highlight : SystemColorIndex::Menu);
  const QColor text = Color(selected || state.disabled ? SystemColorIndex::HighlightText
                                                       : SystemColorIndex::MenuText);
  const QColor gray = Color(SystemColorIndex::GrayText);
  const int32_t edge = geometry.sidebarEdge;
  const int32_t textX = geometry.textX;

  DrawRect({icon ? textX - 2 : edge, box.top, box.right, box.bottom}, back, back);
  const auto [textPart, shortcutPart] = SplitCaption(item);
  if (item.status & StatusDefault) painter_.setFont(fonts_.bold);
  DrawItemText(textX, box.top + 3, box, textPart, shortcutPart, geometry.hotKeyEdge, text, false,
               0);
  painter_.setFont(fonts_.menu);
  if (state.disabled) {
    DrawItemText(textX - 1, box.top + 2, box, textPart, shortcutPart, geometry.hotKeyEdge, gray,
                 false, 0);
  }
  if (state.checked) {
    if (geometry.iconColumn > NarrowIconColumn) {
      const QColor checkBox =
          Color(state.disabled ? SystemColorIndex::Menu : SystemColorIndex::Light3D);
      DrawRect({edge, box.top, textX - 5, box.bottom - 1}, back, checkBox);
      Draw3DLine(edge - 2, box.top, textX - 3, box.bottom - 2, true, true, false);
    }
    if (!icon) {
      const bool plain = geometry.iconColumn <= NarrowIconColumn || state.disabled;
      DrawCheckMark(box, plain ? text : Color(SystemColorIndex::MenuText), edge);
      if (state.disabled) DrawCheckMark(box, gray, edge);
    }
  }
  if (icon) {
    DrawItemIcon(*icon, QPoint(edge + 4, box.top + (box.bottom - box.top - IconSize) / 2),
                 state.disabled);
    // Raised around the icon of the hot item, erased in the menu colour otherwise.
    if (!state.disabled && !state.checked)
      Draw3DLine(edge, box.top, textX - 5, box.bottom - 1, selected, false, false);
  }
  if (state.hasSubmenu) DrawSubmenuArrow(box, text);
}

void MenuPainter::DrawSeparator(const ItemRecord& item, const PanelGeometry& geometry,
                                const Box& box, bool checked) {
  const int32_t edge = geometry.sidebarEdge;
  const bool sunken = (item.status & StatusRaised) == 0;
  if (item.caption.empty()) {
    if (!checked) DrawEtchedLine(edge + 4, box.right - 4, box.top + 2, sunken);
    return;
  }
  painter_.setFont(fonts_.title);
  const auto [left, right] = DrawItemText(0, box.top + 3, box, item.caption, {}, 0,
                                          Color(SystemColorIndex::Highlight), true, edge);
  if (checked) return;
  const int32_t y = box.top + (box.bottom - box.top) / 2;
  DrawEtchedLine(edge + 4, left - 4, y, sunken);
  DrawEtchedLine(right + 4, box.right - 4, y, sunken);
}

void MenuPainter::DrawSidebar(const PanelValues& panel, const std::string& text,
                              const QPixmap* picture) {
  const int32_t width = panel.sidebarWidth;
  const int32_t height = panel.height;
  if (width <= 0 || height <= 0) return;
  painter_.save();
  painter_.setClipRect(0, 0, width, height, Qt::IntersectClip);
  const QColor back = OleColorToQColor(panel.backColor, palette_);
  painter_.fillRect(0, 0, width, height, back);
  if (panel.sidebarFlags & SidebarIsPicture) {
    if (picture) {
      painter_.drawPixmap(
          QRect(LowHalf(panel.sidebarExtent), HighHalf(panel.sidebarExtent),
                LowHalf(int32_t(panel.textColor)), HighHalf(int32_t(panel.textColor))),
          *picture);
    }
    painter_.restore();
    return;
  }
  if (panel.sidebarFlags & (SidebarGradientDown | SidebarGradientUp)) {
    const auto rows =
        GradientRows(Rgb(uint8_t(back.red()), uint8_t(back.green()), uint8_t(back.blue())), height,
                     (panel.sidebarFlags & SidebarGradientUp) != 0);
    for (std::size_t y = 0; y < rows.size(); ++y)
      painter_.fillRect(0, int(y), width, 1, OleColorToQColor(rows[y], palette_));
  }
  const QFont font = SidebarQFont(panel.sidebarFont);
  const QFontMetrics metrics(font);
  painter_.setFont(font);
  painter_.setPen(OleColorToQColor(panel.textColor, palette_));
  const int32_t letter = metrics.horizontalAdvance('X');
  const int32_t lineStep = letter + letter / 2 + 1;
  int32_t x = (width - LowHalf(panel.sidebarExtent)) / 2;
  // Each line reads bottom to top; the lines stand side by side from left to right.
  for (const QString& line : ToQString(text).split("\r\n")) {
    const int32_t length = metrics.horizontalAdvance(line);
    const int32_t y = (panel.sidebarFlags & SidebarAlignTop)      ? length + 3
                      : (panel.sidebarFlags & SidebarAlignBottom) ? height - 3
                                                                  : length + (height - length) / 2;
    painter_.save();
    painter_.translate(x, y);
    painter_.rotate(-90);
    painter_.drawText(QRect(0, 0, length, metrics.height()), TextFlags, line);
    painter_.restore();
    x += lineStep;
  }
  painter_.restore();
}

}  // namespace kestrelon::ui
