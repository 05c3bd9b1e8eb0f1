// A local event loop that ends on the event it waits for, also when that event came before the
// loop could start. Whatever serves events on the way in (a window that is shown, a sound that
// starts, a nested wait) can deliver the event early; a loop entered after it would wait for
// ever, since Qt forgets a quit that no running loop heard.
#ifndef KESTRELON_UI_WIDGETS_EVENT_WAIT_H
#define KESTRELON_UI_WIDGETS_EVENT_WAIT_H

#include <QDialog>
#include <QEventLoop>
#include <chrono>
#include <optional>

#include "platform/boundary_guard.h"

namespace kestrelon::ui {

class EventWait {
 public:
  // The awaited event has come: a running Run ends, and one still to come returns at once.
  void Done();
  bool IsDone() const { return done_; }

  // Done when `sender` emits `signal` from now on (one emitted before is the caller's to check),
  // or, with `check`, when it emits it and `check()` then holds. The connection ends with this
  // wait.
  template <typename Sender, typename Signal>
  void EndOn(const Sender* sender, Signal signal) {
    QObject::connect(sender, signal, &loop_,
                     GuardedSlot("EventWait::Done", this, &EventWait::Done));
  }
  template <typename Sender, typename Signal, typename Check>
  void EndOn(const Sender* sender, Signal signal, Check check) {
    QObject::connect(sender, signal, &loop_, GuardedSlot("EventWait: check", [this, check] {
                       if (check()) Done();
                     }));
  }

  // Serves events (as `flags` allow) until Done, or at once when Done came already. A `limit`
  // only guards against a hang: at its end the wait gives up. True when Done came; false when
  // the limit passed or the program is ending (it ends every loop).
  [[nodiscard]] bool Run(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents,
                         std::optional<std::chrono::milliseconds> limit = std::nullopt);

 private:
  QEventLoop loop_;
  bool done_ = false;
};

// Shows `dialog` modally and serves events until it is done (accepted, rejected, closed or
// hidden), and returns its result, as QDialog::exec does; a dialog that was done before its
// loop could start (while it was being shown) is not waited for.
int RunModal(QDialog& dialog);

}  // namespace kestrelon::ui

#endif
