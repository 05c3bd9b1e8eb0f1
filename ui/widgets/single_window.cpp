#include "single_window.h"

#include <QEvent>

namespace kestrelon::ui {

// Watches its window's deferred deletion while a handler scope of the window is open, and hands
// it back to Qt when the last one ends.
class DeletionHold : public QObject {
 public:
  // Found among its window's children by this name (it needs no meta-object of its own).
  static constexpr char Name[] = "kestrelonDeletionHold";

  explicit DeletionHold(QWidget& window) : QObject(&window), window_(window) {
    setObjectName(Name);
    window.installEventFilter(this);
  }

  void Enter() { ++scopes_; }
  void Leave() {
    if (--scopes_ > 0 || !deletionAsked_) return;
    deletionAsked_ = false;
    window_.deleteLater();  // posted here, it comes once this handler's caller is back
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &window_ || event->type() != QEvent::DeferredDelete || scopes_ == 0)
      return false;
    deletionAsked_ = true;
    return true;
  }

 private:
  QWidget& window_;
  int scopes_ = 0;
  bool deletionAsked_ = false;
};

HandlerScope::HandlerScope(QWidget& window) {
  auto* hold = static_cast<DeletionHold*>(
      window.findChild<QObject*>(DeletionHold::Name, Qt::FindDirectChildrenOnly));
  if (hold == nullptr) hold = new DeletionHold(window);
  hold->Enter();
  hold_ = hold;
}

HandlerScope::~HandlerScope() {
  // Gone with its window when something deleted that by hand.
  if (DeletionHold* hold = hold_.data()) hold->Leave();
}

}  // namespace kestrelon::ui
