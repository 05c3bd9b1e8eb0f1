#include "ui/widgets/single_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "ui_test_app.h"

namespace kestrelon::ui {
namespace {

// What the program's pump does between files: events, and the deletions they asked for.
void ServeEvents() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// A window closed by a handler that ran while another of its handlers served events (two
// nested, as a run that shows a dialog that serves events): it is no longer the open one at
// once, and Qt deletes it only after the outer handler has returned.
TEST(SingleWindow, AWindowClosedUnderAHandlerGoesOnlyOnceTheHandlerHasReturned) {
  testing::App();
  SingleWindow<QWidget> one;
  auto* window = new QWidget;
  one.Keep(window);
  window->show();
  QPointer<QWidget> watched(window);
  {
    const HandlerScope outer(*window);
    {
      const HandlerScope inner(*window);
      QTimer::singleShot(0, window, [&] {
        one.Release(window);
        window->close();
      });
      ServeEvents();
      EXPECT_EQ(one.Get(), nullptr);
    }
    ServeEvents();
    EXPECT_FALSE(watched.isNull()) << "deleted while a handler of it was on the stack";
  }
  EXPECT_FALSE(watched.isNull()) << "deleted before control was back in the event loop";
  ServeEvents();
  EXPECT_TRUE(watched.isNull()) << "never deleted";
}

}  // namespace
}  // namespace kestrelon::ui
