#include "ui/widgets/clickable_label.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "ui/widgets/hot_label.h"
#include "ui_test_app.h"

namespace kestrelon::ui {
namespace {

// A press and a release, each with its button and place; a release may come without a press.
struct Gesture {
  const char* label;
  Qt::MouseButton button;
  bool pressed;
  QPoint releasedAt;
  int clicks;
};

constexpr QPoint Inside(10, 5);
constexpr QPoint Outside(200, 5);  // the press dragged off the label

const Gesture Gestures[] = {
    {"left press and release on it", Qt::LeftButton, true, Inside, 1},
    {"released off the label", Qt::LeftButton, true, Outside, 0},
    {"right button", Qt::RightButton, true, Inside, 0},
    {"release with no press", Qt::LeftButton, false, Inside, 0},
};

template <typename Label>
void ExpectClicks() {
  testing::App();
  for (const Gesture& gesture : Gestures) {
    QWidget window;
    auto* label = new Label("Label4", "Start Scan", &window);
    label->setGeometry(0, 0, 100, 20);
    QSignalSpy clicks(label, &ClickableLabel::clicked);
    if (gesture.pressed) QTest::mousePress(label, gesture.button, {}, Inside);
    QTest::mouseRelease(label, gesture.button, {}, gesture.releasedAt);
    EXPECT_EQ(clicks.count(), gesture.clicks) << gesture.label;
  }
}

TEST(ClickableLabel, ClicksOnlyWhenPressedAndReleasedOnIt) {
  ExpectClicks<ClickableLabel>();
  ExpectClicks<HotLabel>();
}

}  // namespace
}  // namespace kestrelon::ui
