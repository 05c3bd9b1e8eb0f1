#include "meter/x_graph_meter.h"

#include <QPainter>
#include <QResizeEvent>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "meter/ole_color.h"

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
  update();
}

void XGraphMeter::FillBox(int x1, int y1, int x2, int y2, uint32_t color) {
  // Both corners belong to the box; what lies outside the surface is cut off.
  QRect box =
      QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2)));
  box = box.intersected(surface_.rect());
  if (box.isEmpty()) return;
  QPainter painter(&surface_);
  painter.fillRect(box, OleColorToQColor(color, palette()));
}

void XGraphMeter::Update(int32_t value) {
  const int W = recordedWidth_;
  const int H = recordedHeight_;
  const int w = barWidth_;
  if (!surface_.isNull()) {
    QImage previous = surface_.copy(0, 0, W + 1, H + 1);
    QPainter painter(&surface_);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(-w, 0, previous);
  }
  FillBox(W, H, W - w, 0, backColor_);
  update();
  if (value <= 0) return;
  if (max_ == 0) throw std::domain_error("XGraphMeter::Update: division by zero (Max is 0)");
  const double height = std::nearbyint(static_cast<double>(value) / max_ * H - 1);
  if (!(height >= std::numeric_limits<int32_t>::min() &&
        height <= std::numeric_limits<int32_t>::max())) {
    throw std::overflow_error("XGraphMeter::Update: bar height overflows");
  }
  const int b = static_cast<int>(height);
  if (inverted_) {
    FillBox(W, 0, W - w, b, foreColor_);
  } else {
    FillBox(W, H, W - w, H - b, foreColor_);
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
  QFrame::paintEvent(event);
  QPainter painter(this);
  painter.drawImage(contentsRect().topLeft(), surface_);
}

void XGraphMeter::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  Reset();
}

}  // namespace kestrelon::ui
