#include "frm_check.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

#include "app/core/display_text.h"
#include "app/core/engine.h"
#include "app/core/program_state.h"
#include "app/core/scan_dispatch.h"
#include "app/core/scan_warnings.h"
#include "platform/boundary_guard.h"
#include "platform/scoped_value.h"
#include "ui/widgets/bring_forward.h"
#include "ui/widgets/fixed_tool_window.h"
#include "ui/widgets/single_window.h"
#include "ui/widgets/twips.h"

namespace kestrelon::gui {

namespace {

constexpr QColor BackGreen(0, 0xC0, 0);  // BackColor &H0000C000&
constexpr int SlideTickMs = 50;          // Timer1

ui::SingleWindow<frmCheck>& OpenWindow() {
  static ui::SingleWindow<frmCheck> window;
  return window;
}

// Whatever the source proposes (a file manager proposes a move when it may), the files are
// only read: a drop answered as a move would have the source delete them.
void AcceptAsCopy(QDropEvent& event) {
  event.setDropAction(Qt::CopyAction);
  event.accept();
}

// The local files of a drop, in the order given; nothing when it carries no file list.
QStringList DroppedFiles(const QMimeData* data) {
  QStringList paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
}

// One box for the whole drop, naming each thing that was not scanned and why; the status line
// shows how many while it is up.
void TellNotScanned(const std::vector<std::string>& warnings) {
  std::string text = frmCheck::NotScannedMessage;
  for (const std::string& warning : warnings) text += "\n" + DisplayText(warning);
  Services().dragView->SetLabel1(std::to_string(warnings.size()) + " not scanned");
  ShowMessage(text);
  Services().dragView->SetLabel1(frmCheck::ReadyText);
}

}  // namespace

frmCheck* frmCheck::Instance() { return OpenWindow().Get(); }

frmCheck* frmCheck::ShowWindow() {
  if (frmCheck* open = Instance()) {
    if (State().flags.DragScanMode) {
      ui::BringForward(*open);
      return open;
    }
    // Qt deletes it once none of its handlers (a slide serving events) is on the stack.
    open->close();
  }
  auto* window = new frmCheck;
  ui::BringForward(*window);
  window->slideTimer_.start();
  return window;
}

frmCheck::frmCheck() : QWidget(nullptr, ui::FixedToolWindow | Qt::WindowStaysOnTopHint) {
  OpenWindow().Keep(this);
  setObjectName("frmCheck");
  setWindowTitle("KES DragScan");
  setAutoFillBackground(true);
  QPalette green = palette();
  green.setColor(QPalette::Window, BackGreen);
  green.setColor(QPalette::WindowText, Qt::white);
  setPalette(green);
  setFixedSize(ui::Px(WidthTwips), ui::Px(HeightTwips));
  setAcceptDrops(true);

  dropTarget_ = new QLabel(this);
  dropTarget_->setObjectName("Image1");
  dropTarget_->setPixmap(QPixmap(":/pictures/drop_target.png"));
  dropTarget_->setAlignment(Qt::AlignCenter);
  dropTarget_->setGeometry(0, 4, width(), 68);
  statusLine_ = new QLabel(ReadyText, this);
  statusLine_->setObjectName("Label1");
  statusLine_->setTextFormat(Qt::PlainText);
  statusLine_->setAlignment(Qt::AlignCenter);
  statusLine_->setWordWrap(true);
  QFont font = statusLine_->font();
  font.setPixelSize(11);
  font.setBold(true);
  statusLine_->setFont(font);
  statusLine_->setGeometry(2, 72, width() - 4, height() - 74);

  slideTimer_.setObjectName("Timer1");
  slideTimer_.setInterval(SlideTickMs);
  connect(&slideTimer_, &QTimer::timeout, this,
          GuardedSlot("frmCheck::OnSlideTick", this, &frmCheck::OnSlideTick));

  // Load: 50 twips from the right edge, just below the bottom edge, on top of everything. The
  // place counts the full window, with the frame a window manager gives it; that frame is
  // known once the native window exists (under X once it has been framed, so each tick of the
  // slide measures it again).
  create();
  const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 1024, 768);
  screenHeightTwips_ = ui::Twips(screen.height());
  screenRightTwips_ = ui::Twips(screen.right() + 1);
  MoveToTwips(LeftTwips(), screenHeightTwips_ + FullSizeTwips().height() - 400);
  previousView_ = Services().dragView;
  Services().dragView = this;
}

frmCheck::~frmCheck() { Unload(); }

void frmCheck::Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  slideTimer_.stop();
  if (Services().dragView == this) Services().dragView = previousView_;
  OpenWindow().Release(this);
}

QSize frmCheck::FullSizeTwips() const { return frameGeometry().size() * ui::TwipsPerPixel; }

int frmCheck::LeftTwips() const { return screenRightTwips_ - FullSizeTwips().width() - 50; }

void frmCheck::MoveToTwips(int leftTwips, int topTwips) {
  leftTwips_ = leftTwips;
  topTwips_ = topTwips;
  move(ui::Px(leftTwips_), ui::Px(topTwips_));
}

void frmCheck::OnSlideTick() {
  const ui::HandlerScope serving(*this);
  if (topTwips_ <= screenHeightTwips_ - FullSizeTwips().height() - 250) slideTimer_.stop();
  for (int step = 0; step < 5; ++step) {
    MoveToTwips(LeftTwips(), topTwips_ - 20);
    ServePendingEvents();
  }
}

void frmCheck::SetLabel1(const std::string& text) {
  statusLine_->setText(QString::fromStdString(text));
}

void frmCheck::dragEnterEvent(QDragEnterEvent* event) {
  // A drop during a drop is not taken: the first one is still being scanned.
  if (!State().flags.DragScanMode && event->mimeData()->hasUrls()) AcceptAsCopy(*event);
}

void frmCheck::dragMoveEvent(QDragMoveEvent* event) {
  if (!State().flags.DragScanMode &&
      dropTarget_->geometry().contains(event->position().toPoint())) {
    AcceptAsCopy(*event);
  } else {
    event->ignore(dropTarget_->geometry());
  }
}

void frmCheck::dropEvent(QDropEvent* event) {
  if (!dropTarget_->geometry().contains(event->position().toPoint())) return;
  AcceptAsCopy(*event);
  Guarded("frmCheck::OnFilesDropped", [&] { OnFilesDropped(DroppedFiles(event->mimeData())); });
}

void frmCheck::OnFilesDropped(const QStringList& paths) {
  auto& state = State();
  if (state.flags.DragScanMode) return;
  if (state.flags.ScanPanelOpen) {
    ShowMessage("Please close the Scan Panel first");
    return;
  }
  if (paths.isEmpty()) return;
  {
    const ui::HandlerScope serving(*this);
    const ScopedValue dropping(state.flags.DragScanMode, true);
    state.flags.SuppressVirusDialog = false;
    // What was dropped but not scanned (a folder, a file that cannot be read, a member that
    // cannot be extracted) is told here: a drop that says nothing reads as a clean one.
    const WarningWatch notScanned;
    for (const QString& path : paths) {
      const int16_t virus = DragScanFile(path.toStdString());
      if (virus == 0) continue;
      const std::string name = VirusName(virus);
      AddFoundVirus(name);
      ShowFinding(name, "via Drag/Drop", "via Drag/Drop", "via Drag/Drop");
    }
    if (!notScanned.Heard().empty()) TellNotScanned(notScanned.Heard());
  }
  if (closeWhenIdle_) close();
}

void frmCheck::closeEvent(QCloseEvent* event) {
  if (State().flags.DragScanMode) {
    // Closed while a drop is scanned: it goes once the drop is done.
    closeWhenIdle_ = true;
    event->ignore();
    return;
  }
  Unload();
  event->accept();
}

}  // namespace kestrelon::gui
