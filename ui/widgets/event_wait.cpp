#include "event_wait.h"

#include <QEvent>
#include <QTimer>

namespace kestrelon::ui {

void EventWait::Done() {
  done_ = true;
  loop_.quit();
}

bool EventWait::Run(QEventLoop::ProcessEventsFlags flags,
                    std::optional<std::chrono::milliseconds> limit) {
  if (done_) return true;
  QTimer deadline;
  if (limit) {
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop_, &QEventLoop::quit);
    deadline.start(*limit);
  }
  // Nothing serves events between the check above and the loop, so Done cannot slip in between.
  loop_.exec(flags);
  return done_;
}

namespace {

// Ends the wait when the dialog is hidden without being done, as QDialog::exec's loop ends (a
// window minimised by the user is hidden spontaneously, and stays modal).
class HideWatch final : public QObject {
 public:
  explicit HideWatch(EventWait& wait) : wait_(wait) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Hide && !event->spontaneous()) wait_.Done();
    return false;
  }

 private:
  EventWait& wait_;
};

}  // namespace

int RunModal(QDialog& dialog) {
  EventWait wait;
  HideWatch hidden(wait);
  dialog.installEventFilter(&hidden);
  wait.EndOn(&dialog, &QDialog::finished);
  if (dialog.windowModality() == Qt::NonModal) dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setResult(0);
  dialog.show();
  static_cast<void>(wait.Run(QEventLoop::DialogExec));
  dialog.removeEventFilter(&hidden);
  return dialog.result();
}

}  // namespace kestrelon::ui
