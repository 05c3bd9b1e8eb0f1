#include "ui/widgets/event_wait.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>
#include <chrono>
#include <functional>

#include "ui_test_app.h"

namespace kestrelon::ui {
namespace {

using namespace std::chrono_literals;

// A dialog that runs `onShow` as it is shown, as the splash starts its close timer.
class ShownDialog : public QDialog {
 public:
  ShownDialog(Qt::WindowFlags flags, std::function<void(QDialog&)> onShow)
      : QDialog(nullptr, flags), onShow_(std::move(onShow)) {}

 protected:
  void showEvent(QShowEvent* event) override {
    QDialog::showEvent(event);
    onShow_(*this);
  }

 private:
  std::function<void(QDialog&)> onShow_;
};

struct ModalCase {
  const char* label;
  Qt::WindowFlags flags;
  std::function<void(QDialog&)> onShow;
  int result;
};

void PrintTo(const ModalCase& row, std::ostream* out) { *out << row.label; }

const ModalCase ModalCases[] = {
    // Qt serves pending events while it shows a splash screen before the program's loop runs:
    // a close that is due at once comes then, before the dialog's own loop.
    {"SplashWhoseCloseIsDueAtOnce", Qt::SplashScreen,
     [](QDialog& dialog) {
       QTimer::singleShot(0, &dialog, GuardedSlot("test: close", [&dialog] { dialog.done(7); }));
     },
     7},
    {"DoneOnceItsLoopRuns", Qt::Dialog,
     [](QDialog& dialog) {
       QTimer::singleShot(1, &dialog, GuardedSlot("test: close", [&dialog] { dialog.reject(); }));
     },
     QDialog::Rejected},
    {"HiddenWithoutAnAnswer", Qt::Dialog,
     [](QDialog& dialog) {
       QTimer::singleShot(1, &dialog, GuardedSlot("test: hide", [&dialog] { dialog.hide(); }));
     },
     0},
};

class RunModalTest : public ::testing::TestWithParam<ModalCase> {};

TEST_P(RunModalTest, EndsWithTheDialogWheneverItIsDone) {
  testing::App();
  ShownDialog dialog(GetParam().flags, GetParam().onShow);
  // Only guards against a hang: a dialog that is never done fails here rather than waits.
  bool hung = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &guard, GuardedSlot("test: hang guard", [&hung] {
    hung = true;
    QCoreApplication::exit(1);
  }));
  guard.start(60s);
  EXPECT_EQ(RunModal(dialog), GetParam().result);
  EXPECT_FALSE(hung);
  EXPECT_FALSE(dialog.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Table, RunModalTest, ::testing::ValuesIn(ModalCases),
                         [](const auto& row) { return std::string(row.param.label); });

TEST(EventWait, EndsOnItsEventAndOnlyItsLimitEndsItOtherwise) {
  testing::App();
  QTimer source;
  source.setSingleShot(true);
  {  // Done before the wait: no loop runs.
    EventWait wait;
    wait.EndOn(&source, &QTimer::timeout);
    wait.Done();
    EXPECT_TRUE(wait.Run(QEventLoop::AllEvents, 60s));
  }
  {  // A signal whose check does not hold yet leaves the wait running until it does.
    int ticks = 0;
    EventWait wait;
    wait.EndOn(&source, &QTimer::timeout, [&ticks] { return ++ticks == 2; });
    QObject::connect(&source, &QTimer::timeout, &source, GuardedSlot("test: again", [&] {
      if (ticks < 2) source.start(0);
    }));
    source.start(0);
    EXPECT_TRUE(wait.Run(QEventLoop::AllEvents, 60s));
    EXPECT_EQ(ticks, 2);
    source.disconnect();
  }
  {  // No event: the limit ends the wait, and says so.
    EventWait wait;
    wait.EndOn(&source, &QTimer::timeout);
    EXPECT_FALSE(wait.Run(QEventLoop::AllEvents, 1ms));
    EXPECT_FALSE(wait.IsDone());
  }
}

}  // namespace
}  // namespace kestrelon::ui
