/*
 * Tests that QtEventPump serves queued Qt events at most once per frame unless told to serve at
 * once, and that QtSoundPlayer serves pending events before a synchronous sound but not before an
 * asynchronous one.
 */
#include "app/gui/qt_services.h"

#include <gtest/gtest.h>

#include <QObject>

#include "gui_test_support.h"

namespace kestrelon::gui {
namespace {

// An event that only the event loop delivers, and a count of those delivered.
struct Deliveries {
  QObject receiver;
  int count = 0;
  // A queued invocation runs only when the event loop processes events, so count rises only when a
  // pump actually serves them.
  void Post() {
    QMetaObject::invokeMethod(
        &receiver, [this] { ++count; }, Qt::QueuedConnection);
  }
};

TEST(QtEventPump, ServesOnceAFrameAndAtOnceWhenAsked) {
  testing::App();
  Deliveries pending;
  QtEventPump slow(std::chrono::hours(1));
  pending.Post();
  slow.ServePendingEvents();
  EXPECT_EQ(pending.count, 1) << "the first serve is due";
  pending.Post();
  slow.ServePendingEvents();
  EXPECT_EQ(pending.count, 1) << "within the frame nothing is served";
  slow.ServePendingEventsNow();
  EXPECT_EQ(pending.count, 2);
  pending.Post();
  slow.ServePendingEvents();
  EXPECT_EQ(pending.count, 2) << "a serve at once starts a new frame";

  // A zero frame makes every call due, so the event still pending from the last Post is served
  // here.
  QtEventPump everyTime(std::chrono::milliseconds(0));
  everyTime.ServePendingEvents();
  EXPECT_EQ(pending.count, 3);
}

TEST(QtEventPump, ASynchronousSoundServesWhatIsPendingFirst) {
  testing::App();
  Deliveries pending;
  QtEventPump slow(std::chrono::hours(1));
  // This first serve opens the hour-long frame, so later ordinary serves from this pump do nothing
  // during the test.
  slow.ServePendingEvents();
  Services().events = &slow;
  QtSoundPlayer sound;
  pending.Post();
  sound.PlayWave(WaveSoundId::WaveZoomIn, PlayMode::Asynchronous);
  EXPECT_EQ(pending.count, 0);
  sound.PlayWave(WaveSoundId::WavePackedFile, PlayMode::Synchronous);
  EXPECT_EQ(pending.count, 1);
  ResetServices();
}

}  // namespace
}  // namespace kestrelon::gui
