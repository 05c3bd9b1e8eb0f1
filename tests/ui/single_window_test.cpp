#include "ui/widgets/single_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <functional>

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

// Runs `handler` as the event loop runs a handler, and `after` once control is back in the loop.
void InTheEventLoop(const std::function<void()>& handler, const std::function<void()>& after) {
  QEventLoop loop;
  QTimer::singleShot(0, &loop, [&] {
    handler();
    QTimer::singleShot(0, &loop, [&] {
      after();
      loop.quit();
    });
  });
  loop.exec();
}

// A shown window kept once, as the program keeps its windows, and a watch on it.
struct KeptWindow : ::testing::Test {
  KeptWindow() {
    one.Keep(window);
    window->show();
  }
  ~KeptWindow() override { delete watched.data(); }
  SingleWindow<QWidget> one;
  QWidget* window = (testing::App(), new QWidget);
  QPointer<QWidget> watched{window};
};

// A window closed by a handler that ran while another of its handlers served events (two
// nested, as a run that shows a dialog that serves events): it is no longer the open one at
// once, and Qt deletes it only after the outer handler has returned, as soon as control is back
// in the event loop, also when the window still has an event of its own waiting then (a repaint
// asked for as it closed, say).
TEST_F(KeptWindow, AWindowClosedUnderAHandlerGoesOnceTheHandlerHasReturned) {
  InTheEventLoop(
      [&] {
        const HandlerScope outer(*window);
        {
          const HandlerScope inner(*window);
          QTimer::singleShot(0, window, [&] {
            one.Release(window);
            window->close();
          });
          ServeEvents();
          EXPECT_EQ(one.Get(), nullptr);
          EXPECT_FALSE(window->isVisible());
        }
        ServeEvents();
        EXPECT_FALSE(watched.isNull()) << "deleted while a handler of it was on the stack";
        QCoreApplication::postEvent(window, new QEvent(QEvent::User));
      },
      [&] { EXPECT_TRUE(watched.isNull()) << "not deleted once control was back in the loop"; });
}

// A close the window refuses under a handler leaves it open, and Qt deletes it on a later close
// as it would have without the handler.
TEST_F(KeptWindow, AWindowThatRefusedToCloseUnderAHandlerStillGoesOnItsNextClose) {
  struct Refusal : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() != QEvent::Close) return false;
      event->ignore();
      return true;
    }
  } refusal;
  window->installEventFilter(&refusal);
  InTheEventLoop(
      [&] {
        const HandlerScope serving(*window);
        window->close();
      },
      [&] { EXPECT_TRUE(window->isVisible()); });
  ASSERT_FALSE(watched.isNull());
  window->removeEventFilter(&refusal);
  InTheEventLoop([&] { window->close(); }, [&] { EXPECT_TRUE(watched.isNull()); });
}

}  // namespace
}  // namespace kestrelon::ui
