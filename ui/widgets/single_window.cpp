#include "single_window.h"

#include <QEvent>

namespace kestrelon::ui {

// Keeps its window from being deleted on close while a handler scope of the window is open. Qt
// is only told not to delete on close (WA_DeleteOnClose off) for that time; once the last scope
// ends, a window that closed in the meantime is handed to Qt with one deleteLater(), and one
// still open gets its attribute back.
class DeletionHold : public QObject {
 public:
  // Found among its window's children by this name (it needs no meta-object of its own).
  static constexpr char Name[] = "kestrelonDeletionHold";

  explicit DeletionHold(QWidget& window) : QObject(&window), window_(window) {
    setObjectName(Name);
    window.installEventFilter(this);
  }

  void Enter() {
    if (scopes_++ > 0) return;
    deleteOnClose_ = window_.testAttribute(Qt::WA_DeleteOnClose);
    closeAsked_ = false;
    window_.setAttribute(Qt::WA_DeleteOnClose, false);
  }

  void Leave() {
    if (--scopes_ > 0) return;
    // A close that was refused leaves the window shown; one that was taken has hidden it.
    if (deleteOnClose_ && closeAsked_ && !window_.isVisible()) {
      window_.deleteLater();  // once this handler's caller is back in the event loop
    } else {
      window_.setAttribute(Qt::WA_DeleteOnClose, deleteOnClose_);
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && event->type() == QEvent::Close && scopes_ > 0) closeAsked_ = true;
    return false;
  }

 private:
  QWidget& window_;
  int scopes_ = 0;
  bool deleteOnClose_ = false;
  bool closeAsked_ = false;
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
