#include "x_graph_meter.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "ole_color.h"

namespace kestrelon::ui {

namespace {

constexpr int32_t DefaultMax = 100;
constexpr int32_t DefaultBarWidth = 2;

int32_t AsInt(uint32_t color) { return static_cast<int32_t>(color); }
uint32_t AsColor(int32_t value) { return static_cast<uint32_t>(value); }

}  // namespace

XGraphMeter::XGraphMeter(QWidget* parent)
    : QFrame(parent), backColor_(SystemButtonFace), foreColor_(SystemButtonText) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  Reset();
}

void XGraphMeter::SetMax(int32_t max) {
  max_ = max;
  changed_ = true;
  Reset();
}

void XGraphMeter::SetBarWidth(int32_t width) {
  barWidth_ = width;
  changed_ = true;
  Reset();
}

void XGraphMeter::SetBackColor(uint32_t color) {
  backColor_ = color;
  changed_ = true;
  surface_.fill(OleColorToQColor(backColor_, palette()));
  origin_ = 0;
  update();
}

void XGraphMeter::SetForeColor(uint32_t color) {
  foreColor_ = color;
  changed_ = true;
}

void XGraphMeter::SetFlat(bool flat) {
  setFrameStyle(flat ? QFrame::NoFrame : (QFrame::Box | QFrame::Plain));
  changed_ = true;
  Reset();
}

void XGraphMeter::SetInverted(bool inverted) {
  inverted_ = inverted;
  changed_ = true;
  Reset();
}

void XGraphMeter::Reset() {
  recordedWidth_ = contentsRect().width();
  recordedHeight_ = contentsRect().height();
  surface_ =
      QImage(std::max(recordedWidth_, 0), std::max(recordedHeight_, 0), QImage::Format_RGB32);
  surface_.fill(OleColorToQColor(backColor_, palette()));
  origin_ = 0;
  update();
}

QImage XGraphMeter::Surface() const {
  if (origin_ == 0) return surface_;
  QImage picture(surface_.size(), surface_.format());
  const auto width = static_cast<size_t>(surface_.width());
  const auto origin = static_cast<size_t>(origin_);
  for (int y = 0; y < surface_.height(); ++y) {
    const auto* from = reinterpret_cast<const QRgb*>(surface_.constScanLine(y));
    auto* to = reinterpret_cast<QRgb*>(picture.scanLine(y));
    std::copy(from + origin, from + width, to);
    std::copy(from, from + origin, to + (width - origin));
  }
  return picture;
}

void XGraphMeter::Unrotate() {
  if (origin_ == 0) return;
  for (int y = 0; y < surface_.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(surface_.scanLine(y));
    std::rotate(row, row + origin_, row + surface_.width());
  }
  origin_ = 0;
}

void XGraphMeter::FillBox(int x1, int y1, int x2, int y2, uint32_t color) {
  // Both corners belong to the box; what lies outside the surface is cut off.
  QRect box =
      QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2)));
  box = box.intersected(surface_.rect());
  if (box.isEmpty()) return;
  const QColor fill = OleColorToQColor(color, palette());
  if (fill.alpha() != 255 || surface_.format() != QImage::Format_RGB32) {
    Unrotate();
    QPainter painter(&surface_);
    painter.fillRect(box, fill);
    return;
  }
  // An opaque colour is the pixel value itself: written directly, in the one or two runs of
  // image columns that the box's columns are in the ring, without a painter per box.
  const int width = surface_.width();
  const int first = (origin_ + box.left()) % width;
  const int length = box.width();
  const int beforeWrap = std::min(length, width - first);
  auto* pixels = reinterpret_cast<QRgb*>(surface_.bits());
  const auto stride = static_cast<std::size_t>(surface_.bytesPerLine()) / sizeof(QRgb);
  for (int y = box.top(); y <= box.bottom(); ++y) {
    QRgb* row = pixels + static_cast<std::size_t>(y) * stride;
    std::fill(row + first, row + first + beforeWrap, fill.rgb());
    std::fill(row, row + (length - beforeWrap), fill.rgb());
  }
}

void XGraphMeter::ScrollBars(int w) {
  // The picture moves w pixels to the left (to the right for a negative width). The caller then
  // paints the strip at the right that came free; a move to the right keeps the columns at the
  // left that nothing moves into.
  const int64_t width = surface_.width();
  const int64_t shift = w < 0 ? -int64_t{w} : int64_t{w};
  if (w == 0 || shift >= width) return;
  if (w > 0) {
    // The ring turns: the leftmost columns become the free strip at the right.
    origin_ = static_cast<int>((origin_ + shift) % width);
    return;
  }
  Unrotate();
  const auto bytes = static_cast<size_t>(width - shift) * sizeof(QRgb);
  for (int y = 0; y < surface_.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(surface_.scanLine(y));
    std::memmove(row + shift, row, bytes);
  }
}

void XGraphMeter::Update(int32_t value) {
  const int right = recordedWidth_;
  const int bottom = recordedHeight_;
  const int bar = barWidth_;
  ScrollBars(bar);
  FillBox(right, bottom, right - bar, 0, backColor_);
  // A scan feeds a bar a file, thousands a second: one repaint asked for serves them all.
  if (!repaintAsked_) {
    repaintAsked_ = true;
    update();
  }
  if (value <= 0) return;
  if (max_ == 0) throw std::domain_error("XGraphMeter::Update: division by zero (Max is 0)");
  const double height = std::nearbyint(static_cast<double>(value) / max_ * bottom - 1);
  if (!(height >= std::numeric_limits<int32_t>::min() &&
        height <= std::numeric_limits<int32_t>::max())) {
    throw std::overflow_error("XGraphMeter::Update: bar height overflows");
  }
  const int barHeight = static_cast<int>(height);
  if (inverted_) {
    FillBox(right, 0, right - bar, barHeight, foreColor_);
  } else {
    FillBox(right, bottom, right - bar, bottom - barHeight, foreColor_);
  }
}

void XGraphMeter::InitProperties() {
  SetBackColor(SystemButtonFace);
  SetForeColor(SystemButtonText);
  SetMax(DefaultMax);
  SetBarWidth(DefaultBarWidth);
  SetFlat(false);
  SetInverted(false);
}

void XGraphMeter::ReadProperties(PropertyStore& store) {
  int32_t number = 0;
  bool flag = false;
  if (store.ReadInt("BackColor", AsInt(SystemButtonFace), number)) SetBackColor(AsColor(number));
  if (store.ReadInt("ForeColor", AsInt(SystemButtonText), number)) SetForeColor(AsColor(number));
  if (store.ReadInt("Max", DefaultMax, number)) SetMax(number);
  if (store.ReadInt("BarWidth", DefaultBarWidth, number)) SetBarWidth(number);
  if (store.ReadBool("Flat", false, flag)) SetFlat(flag);
  if (store.ReadBool("Inverted", false, flag)) SetInverted(flag);
}

void XGraphMeter::WriteProperties(PropertyStore& store) const {
  // A failed write skips only its own entry.
  store.WriteInt("BackColor", AsInt(backColor_));
  store.WriteInt("ForeColor", AsInt(foreColor_));
  store.WriteInt("Max", max_);
  store.WriteInt("BarWidth", barWidth_);
  store.WriteBool("Flat", Flat());
  store.WriteBool("Inverted", inverted_);
}

void XGraphMeter::paintEvent(QPaintEvent* event) {
  repaintAsked_ = false;
  QFrame::paintEvent(event);
  QPainter painter(this);
  // The ring in two pieces: from the picture's left edge to the image's end, then the rest.
  const QPoint at = contentsRect().topLeft();
  const int width = surface_.width();
  const int height = surface_.height();
  painter.drawImage(at, surface_, QRect(origin_, 0, width - origin_, height));
  if (origin_ != 0)
    painter.drawImage(at + QPoint(width - origin_, 0), surface_, QRect(0, 0, origin_, height));
}

void XGraphMeter::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  Reset();
}

}  // namespace kestrelon::ui
