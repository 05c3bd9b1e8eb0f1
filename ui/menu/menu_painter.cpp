#include "menu_painter.h"

#include <QFontMetrics>

#include "caption_markup.h"
#include "qt_text.h"
#include "sidebar_layout.h"
#include "ui/meter/ole_color.h"

namespace kestrelon::ui {

namespace {

constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;
constexpr int ItemTextFlags = TextFlags | Qt::TextShowMnemonic;

// The columns: the drawn icon column is the measured one and this much more, and the items
// begin this far right of the sidebar band.
constexpr int32_t IconColumnPadding = 5;
constexpr int32_t SidebarGap = 3;
constexpr int32_t NarrowIconColumn = IconColumnWithoutIcons + IconColumnPadding;

// Within an item, in pixels from its box: the text's top, where the selection bar starts
// before the text of an item with an icon, the icon's left beside the sidebar edge and the
// space between the icon's box and the text.
constexpr int32_t TextTop = 3;
constexpr int32_t BarLead = 2;
constexpr int32_t IconLeft = 4;
constexpr int32_t IconBoxGap = 5;
// A 3D line keeps this far inside the ends it is given; a separator's etched lines keep this
// far from the item's edges and from its title; an untitled one stands this far down.
constexpr int32_t LineInset = 2;
constexpr int32_t SeparatorInset = 4;
constexpr int32_t UntitledSeparatorTop = 2;

// The check mark: a polyline from this corner, CheckMarkOffset right of its x and below the
// item's top.
constexpr int32_t CheckMarkOffset = 6;
constexpr QPoint CheckMarkShape[] = {{1, 4}, {2, 4}, {2, 5}, {3, 5}, {3, 6}, {4, 6}, {4, 4},
                                     {5, 4}, {5, 2}, {6, 2}, {6, 1}, {7, 1}, {7, 0}};
// The submenu arrow: columns of a triangle that narrows to its tip, this far left of the
// item's right edge.
constexpr int32_t ArrowRightInset = 12;
constexpr int32_t ArrowColumns = 4;

// Sidebar text reads bottom to top.
constexpr qreal Upward = -90;
constexpr QRgb Opaque = 0xFF000000u;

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
  if (icon.kind == PictureKind::Icon ||
      icon.checkState == static_cast<int32_t>(IconCheckState::Unchecked)) {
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
    for (int x = 0; x < inverse.width(); ++x) row[x] = (~row[x] & paint & RGB_MASK) | Opaque;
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
  geometry.iconColumn = panel.iconColumn != 0 ? panel.iconColumn + IconColumnPadding : 0;
  geometry.sidebarEdge = panel.sidebarWidth != 0 ? panel.sidebarWidth + SidebarGap : 0;
  geometry.textX = geometry.iconColumn + geometry.sidebarEdge;
  geometry.hotKeyEdge = panel.hotKeyEdge;
  return geometry;
}

QColor MenuPainter::Color(SystemColorIndex index) const { return SystemQColor(index, palette_); }

void MenuPainter::Plot(const QColor& color, std::initializer_list<QPoint> points) {
  Plot(color, std::span<const QPoint>(points.begin(), points.size()));
}

void MenuPainter::Plot(const QColor& color, std::span<const QPoint> points) {
  if (points.empty()) return;
  const QPoint* from = points.data();
  for (const QPoint* to = from + 1; to < points.data() + points.size(); from = to++) {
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
  const int32_t left = x1 + LineInset;
  const int32_t right = x2 - LineInset;
  if (lineOnly) {
    Plot(first, {{left, y1}, {right, y1}});
    Plot(second, {{left, y2}, {right, y2}});
    return;
  }
  Plot(first, {{left, y2}, {left, y1}, {right, y1}});
  Plot(second, {{right, y1}, {right, y2}, {left, y2}});
}

// An etched line pair whose pixels run from `from` to just before `to`, in rows y and y + 1.
void MenuPainter::DrawEtchedLine(int32_t from, int32_t to, int32_t y, bool sunken) {
  if (to > from) Draw3DLine(from - LineInset, y, to + LineInset, y + 1, true, sunken, true);
}

void MenuPainter::DrawCheckMark(const Box& box, const QColor& color, int32_t x) {
  const QPoint corner(x + CheckMarkOffset, box.top + CheckMarkOffset);
  QPoint points[std::size(CheckMarkShape)];
  for (std::size_t i = 0; i < std::size(points); ++i) points[i] = corner + CheckMarkShape[i];
  Plot(color, points);
}

// A disabled picture is embossed: drawn on white, then painted where it is dark, once in the
// 3D highlight one pixel down and right and once in the 3D shadow in place.
void MenuPainter::DrawItemIcon(const ItemIcon& icon, QPoint at, bool disabled) {
  if (icon.pixmap.isNull()) return;
  const QImage image =
      icon.pixmap
          .scaled(MenuIconSize, MenuIconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
          .toImage();
  if (!disabled) {
    DrawPicture(painter_, at, image, icon);
    return;
  }
  QImage buffer(MenuIconSize, MenuIconSize, QImage::Format_RGB32);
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
  const int32_t left = box.right - ArrowRightInset;
  for (int32_t column = 0; column < ArrowColumns; ++column) {
    const int32_t halfHeight = ArrowColumns - 1 - column;
    painter_.fillRect(left + column, middle - halfHeight, 1, 2 * halfHeight + 1, color);
  }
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

  DrawRect({icon ? textX - BarLead : edge, box.top, box.right, box.bottom}, back, back);
  const auto [textPart, shortcutPart] = SplitCaption(item);
  if (item.status & StatusDefault) painter_.setFont(fonts_.bold);
  DrawItemText(textX, box.top + TextTop, box, textPart, shortcutPart, geometry.hotKeyEdge, text,
               false, 0);
  painter_.setFont(fonts_.menu);
  if (state.disabled) {
    // Embossed: the same text again one pixel up and left.
    DrawItemText(textX - 1, box.top + TextTop - 1, box, textPart, shortcutPart, geometry.hotKeyEdge,
                 gray, false, 0);
  }
  if (state.checked) {
    if (geometry.iconColumn > NarrowIconColumn) {
      const QColor checkBox =
          Color(state.disabled ? SystemColorIndex::Menu : SystemColorIndex::Light3D);
      const Box square{edge, box.top, textX - IconBoxGap, box.bottom - 1};
      DrawRect(square, back, checkBox);
      // Sunken around the square's own pixels.
      Draw3DLine(square.left - LineInset, square.top, square.right + LineInset, square.bottom - 1,
                 true, true, false);
    }
    if (!icon) {
      const bool plain = geometry.iconColumn <= NarrowIconColumn || state.disabled;
      DrawCheckMark(box, plain ? text : Color(SystemColorIndex::MenuText), edge);
      if (state.disabled) DrawCheckMark(box, gray, edge);
    }
  }
  if (icon) {
    DrawItemIcon(*icon,
                 QPoint(edge + IconLeft, box.top + (box.bottom - box.top - MenuIconSize) / 2),
                 state.disabled);
    // Raised around the icon of the hot item, erased in the menu colour otherwise.
    if (!state.disabled && !state.checked)
      Draw3DLine(edge, box.top, textX - IconBoxGap, box.bottom - 1, selected, false, false);
  }
  if (state.hasSubmenu) DrawSubmenuArrow(box, text);
}

void MenuPainter::DrawSeparator(const ItemRecord& item, const PanelGeometry& geometry,
                                const Box& box, bool checked) {
  const int32_t edge = geometry.sidebarEdge;
  const bool sunken = (item.status & StatusRaised) == 0;
  if (item.caption.empty()) {
    if (!checked) {
      DrawEtchedLine(edge + SeparatorInset, box.right - SeparatorInset,
                     box.top + UntitledSeparatorTop, sunken);
    }
    return;
  }
  painter_.setFont(fonts_.title);
  const auto [left, right] = DrawItemText(0, box.top + TextTop, box, item.caption, {}, 0,
                                          Color(SystemColorIndex::Highlight), true, edge);
  if (checked) return;
  const int32_t y = box.top + (box.bottom - box.top) / 2;
  DrawEtchedLine(edge + SeparatorInset, left - SeparatorInset, y, sunken);
  DrawEtchedLine(right + SeparatorInset, box.right - SeparatorInset, y, sunken);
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
    const int32_t y = (panel.sidebarFlags & SidebarAlignTop)      ? length + SidebarTextEndMargin
                      : (panel.sidebarFlags & SidebarAlignBottom) ? height - SidebarTextEndMargin
                                                                  : length + (height - length) / 2;
    painter_.save();
    painter_.translate(x, y);
    painter_.rotate(Upward);
    painter_.drawText(QRect(0, 0, length, metrics.height()), TextFlags, line);
    painter_.restore();
    x += lineStep;
  }
  painter_.restore();
}

}  // namespace kestrelon::ui
