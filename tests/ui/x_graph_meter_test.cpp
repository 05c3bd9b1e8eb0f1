#include "ui/meter/x_graph_meter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/meter/ole_color.h"
#include "ui_test_app.h"

namespace kestrelon::ui {
namespace {

constexpr uint32_t Black = 0;
constexpr uint32_t Green = Rgb(10, 203, 51);
constexpr uint32_t Red = Rgb(255, 0, 0);

struct WithApp {
  WithApp() { testing::App(); }
};

// A flat 20 x 10 meter on black, as the scan panel configures its own.
struct MeterFixture : ::testing::Test, WithApp {
  MeterFixture() {
    meter.SetFlat(true);
    meter.resize(20, 10);
    meter.SetBackColor(Black);
    meter.SetForeColor(Green);
    meter.SetMax(100);
  }
  QRgb Pixel(int x, int y) const { return meter.Surface().pixel(x, y); }
  // Rows of column x painted in colour, top to bottom.
  std::vector<int> RowsIn(int x, uint32_t color) const {
    std::vector<int> rows;
    QRgb wanted = OleColorToQColor(color, meter.palette()).rgb();
    for (int y = 0; y < meter.Surface().height(); ++y) {
      if (Pixel(x, y) == wanted) rows.push_back(y);
    }
    return rows;
  }
  XGraphMeter meter;
};

std::vector<int> Range(int from, int to) {
  std::vector<int> rows;
  for (int y = from; y <= to; ++y) rows.push_back(y);
  return rows;
}

TEST_F(MeterFixture, BarHeightFollowsTheValue) {
  struct Case {
    int32_t value;
    bool inverted;
    std::vector<int> rows;
  } cases[] = {
      {100, false, Range(1, 9)},  // b = H - 1: every row but the top one
      {100, true, Range(0, 9)},   // hanging: every row
      {200, false, Range(0, 9)},  // twice Max: the whole strip, cut at the edge
      {200, true, Range(0, 9)},  {50, false, Range(6, 9)},  // b = round(4) = 4: rows H - 4 .. H
      {25, false, Range(8, 9)},                             // b = round(1.5) = 2 (half to even)
      {15, false, Range(10, 9)},  // b = round(0.5) = 0: only the row below the surface
      {0, false, Range(10, 9)},  {-5, true, Range(10, 9)},
  };
  for (const auto& c : cases) {
    meter.SetInverted(c.inverted);
    meter.Update(c.value);
    EXPECT_EQ(RowsIn(19, Green), c.rows) << c.value << (c.inverted ? " inverted" : "");
    EXPECT_EQ(RowsIn(18, Green), c.rows) << c.value;
    EXPECT_TRUE(RowsIn(17, Green).empty()) << c.value;
  }
}

TEST_F(MeterFixture, BarsScrollLeftByTheBarWidthAndKeepTheirColour) {
  meter.SetForeColor(Red);
  meter.Update(100);
  meter.SetForeColor(Green);
  for (int i = 0; i < 3; ++i) meter.Update(100);
  // After N = 4 updates the first bar stands 2 * (N - 1) = 6 pixels left of where it was drawn.
  EXPECT_EQ(RowsIn(13, Red), Range(1, 9));
  EXPECT_EQ(RowsIn(12, Red), Range(1, 9));
  EXPECT_TRUE(RowsIn(14, Red).empty());
  EXPECT_EQ(RowsIn(14, Green), Range(1, 9));
  meter.Update(0);  // an empty strip at the right, the rest moved on
  EXPECT_TRUE(RowsIn(19, Green).empty());
  EXPECT_EQ(RowsIn(11, Red), Range(1, 9));
}

// The scroll as a painter does it (the strip and the column beyond it drawn w pixels to the
// left, then the freed strip and the bar filled), against the meter's own ring, for any bar
// width; and what the widget paints.
TEST_F(MeterFixture, ScrollMatchesAPainterForEveryBarWidth) {
  for (int width : {-25, -20, -3, -1, 0, 1, 2, 7, 19, 20, 21}) {
    SCOPED_TRACE(width);
    meter.SetBarWidth(width);
    QImage reference = meter.Surface();
    const QColor back = OleColorToQColor(Black, meter.palette());
    int n = 0;
    for (int32_t value : {100, 30, 0, 75, 100, 10, 55, 90}) {
      const uint32_t color = n++ % 2 ? Red : Green;
      meter.SetForeColor(color);
      meter.Update(value);
      const int W = reference.width(), H = reference.height();
      const QImage previous = reference.copy(0, 0, W + 1, H + 1);
      QPainter painter(&reference);
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.drawImage(-width, 0, previous);
      auto fill = [&](int x1, int y1, int x2, int y2, const QColor& c) {
        const QRect box(QPoint(std::min(x1, x2), std::min(y1, y2)),
                        QPoint(std::max(x1, x2), std::max(y1, y2)));
        painter.fillRect(box.intersected(reference.rect()), c);
      };
      fill(W, H, W - width, 0, back);
      const int b = static_cast<int>(std::nearbyint(value / 100.0 * H - 1));
      if (value > 0) fill(W, H, W - width, H - b, OleColorToQColor(color, meter.palette()));
      painter.end();
      ASSERT_EQ(meter.Surface(), reference) << "after the value " << value;
    }
    // And the widget shows the picture as it stands, left edge first.
    meter.show();  // a hidden widget is not painted
    const QImage shown = meter.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.copy(meter.contentsRect()), reference);
  }
}

// Many bars between two paints ask for one repaint; a bar after a paint asks again.
TEST_F(MeterFixture, EachPaintFollowsTheBarsSinceTheLastOne) {
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  meter.show();
  QApplication::processEvents();
  meter.installEventFilter(&counter);
  for (int round = 1; round <= 3; ++round) {
    meter.Update(50);
    meter.Update(70);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, round);
  }
  meter.removeEventFilter(&counter);
}

TEST_F(MeterFixture, ResettingSettersClearTheBars) {
  meter.Update(100);
  meter.SetMax(100);  // the same value still clears
  EXPECT_TRUE(RowsIn(19, Green).empty());
  meter.Update(100);
  meter.SetBackColor(Red);  // a new background covers everything at once
  EXPECT_EQ(RowsIn(19, Red), Range(0, 9));
}

TEST_F(MeterFixture, FlatReadsBackTheBorder) {
  EXPECT_TRUE(meter.Flat());
  EXPECT_EQ(meter.Surface().size(), QSize(20, 10));
  meter.SetFlat(false);
  EXPECT_FALSE(meter.Flat());
  EXPECT_EQ(meter.Surface().size(), QSize(18, 8));
}

TEST_F(MeterFixture, MaxZeroRaisesAfterTheScroll) {
  meter.Update(100);
  meter.SetMax(0);
  meter.Update(0);  // nothing to divide
  EXPECT_THROW(meter.Update(1), std::domain_error);
  meter.SetMax(1);
  EXPECT_THROW(meter.Update(2147483647), std::overflow_error);
}

struct MapStore : PropertyStore {
  bool ReadInt(const char* key, int32_t defaultValue, int32_t& value) override {
    reads.push_back(key);
    auto it = ints.find(key);
    value = it == ints.end() ? defaultValue : it->second;
    return std::string(key) != unreadable;
  }
  bool ReadBool(const char* key, bool defaultValue, bool& value) override {
    reads.push_back(key);
    auto it = bools.find(key);
    value = it == bools.end() ? defaultValue : it->second;
    return std::string(key) != unreadable;
  }
  bool WriteInt(const char* key, int32_t value) override {
    writes.push_back(key);
    ints[key] = value;
    return true;
  }
  bool WriteBool(const char* key, bool value) override {
    writes.push_back(key);
    bools[key] = value;
    return true;
  }
  std::map<std::string, int32_t> ints;
  std::map<std::string, bool> bools;
  std::vector<std::string> reads, writes;
  std::string unreadable;
};

TEST(XGraphMeterProperties, NewInstanceSavesAllSixDefaults) {
  testing::App();
  XGraphMeter meter;
  meter.InitProperties();
  MapStore store;
  meter.WriteProperties(store);
  EXPECT_EQ(store.writes, (std::vector<std::string>{"BackColor", "ForeColor", "Max", "BarWidth",
                                                    "Flat", "Inverted"}));
  EXPECT_EQ(static_cast<uint32_t>(store.ints["BackColor"]), 0x8000000Fu);
  EXPECT_EQ(static_cast<uint32_t>(store.ints["ForeColor"]), 0x80000012u);
  EXPECT_EQ(store.ints["Max"], 100);
  EXPECT_EQ(store.ints["BarWidth"], 2);
  EXPECT_FALSE(store.bools["Flat"]);
  EXPECT_FALSE(store.bools["Inverted"]);
  EXPECT_TRUE(meter.PropertiesChanged());
}

TEST(XGraphMeterProperties, LoadAssignsInOrderAndSkipsUnreadableKeys) {
  testing::App();
  XGraphMeter meter;
  MapStore store;
  store.ints = {{"BackColor", 0}, {"Max", 3000000}, {"BarWidth", 3}};
  store.bools = {{"Flat", true}};
  store.unreadable = "BarWidth";
  meter.ReadProperties(store);
  EXPECT_EQ(store.reads, (std::vector<std::string>{"BackColor", "ForeColor", "Max", "BarWidth",
                                                   "Flat", "Inverted"}));
  EXPECT_EQ(meter.BackColor(), 0u);
  EXPECT_EQ(meter.ForeColor(), 0x80000012u);
  EXPECT_EQ(meter.Max(), 3000000);
  EXPECT_EQ(meter.BarWidth(), 2);
  EXPECT_TRUE(meter.Flat());
}

}  // namespace
}  // namespace kestrelon::ui
