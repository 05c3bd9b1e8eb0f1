/*
 * Builds the live-update window at fixed pixel positions, keeps at most one open instance through
 * a process-wide holder, and loads the installed versions and the statistic switch from the
 * program state. A one-second timer shows the bytes received by the running download and the speed
 * since the previous tick. The window's HttpClient reports each request's wait for the server to
 * OnServerWait, which swaps the step line for a waiting text and gives the old text back
 * afterwards. Closing stops the timer, cancels every request still in flight and releases the
 * instance; the destructor drops any held download before it releases again.
 */
#include "frm_update.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

#include "app/core/program_state.h"
#include "frm_update_layout.h"
#include "platform/boundary_guard.h"
#include "size_text.h"
#include "ui/widgets/bring_forward.h"
#include "ui/widgets/fixed_tool_window.h"
#include "ui/widgets/hot_label.h"
#include "ui/widgets/single_window.h"

namespace kestrelon::live_update {

namespace layout = update_layout;

namespace {

// The one holder per process: the constructor keeps the new window in it, closeEvent and the
// destructor release it, and Instance reads it.
ui::SingleWindow<frmUpdate>& OpenWindow() {
  static ui::SingleWindow<frmUpdate> window;
  return window;
}

const char* WindowStyle() {
  return R"(
    QWidget#frmUpdate { background: white; }
    QLabel, QCheckBox { color: black; font-family: "DejaVu Sans"; font-size: 11px; }
    QLabel#Label10 { font-size: 18px; font-weight: bold; background: transparent; }
    QLabel#Label3 { font-weight: bold; }
    QLabel#Label11 { color: white; font-size: 12px; font-weight: bold; }
    QLabel#Label11:disabled { color: #8a939c; }
    QProgressBar { border: 1px solid #4e6884; border-radius: 3px; background: #eef2f6; }
    QProgressBar::chunk { background: #0acb33; }
  )";
}

// The parent owns the label, so callers that do not keep the pointer lose nothing.
QLabel* Picture(QWidget* parent, const char* name, const char* resource, const QRect& place) {
  auto* picture = new QLabel(parent);
  picture->setObjectName(name);
  picture->setPixmap(QPixmap(resource));
  picture->setGeometry(place);
  return picture;
}

// Plain text, so a caption is always shown as written and never read as rich text.
QLabel* Text(QWidget* parent, const char* name, const QString& text, const QRect& place,
             Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(alignment);
  label->setGeometry(place);
  return label;
}

// For example, Row(28, 132, 96) is QRect(28, 96, 132, 18).
QRect Row(int left, int width, int top) { return QRect(left, top, width, layout::RowHeight); }

// Label3 while a request waits for the server's answer, with how long it has waited once that
// is a second or more.
QString WaitingText(int64_t seconds) {
  // For example, 12 seconds gives "waiting for the server to answer (12 s)..." and 0 gives the
  // text with no count.
  QString text = QStringLiteral("waiting for the server to answer");
  if (seconds >= 1) text += QStringLiteral(" (%1 s)").arg(seconds);
  return text + QStringLiteral("...");
}

}  // namespace

frmUpdate* frmUpdate::Instance() { return OpenWindow().Get(); }

frmUpdate* frmUpdate::ShowWindow() {
  // A window that is closing, or whose client saw the program begin to end, is not reused: a fresh
  // one is built, and its constructor takes the holder over.
  frmUpdate* window = Instance() && !Instance()->Closing() ? Instance() : new frmUpdate;
  ui::BringForward(*window);
  return window;
}

frmUpdate::frmUpdate(TransferLimits limits)
    : QWidget(nullptr, ui::FixedToolWindow), client_(limits) {
  // Kept first, so Instance already finds this window while the rest of the constructor runs.
  OpenWindow().Keep(this);
  setObjectName("frmUpdate");
  setWindowTitle(Caption);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(WindowStyle());
  setFixedSize(layout::Width, layout::Height);
  BuildControls();
  // Centred on the screen's available area; without a known screen the window stays where Qt puts
  // it.
  if (QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - rect().center());

  // Load: the installed versions, the statistic switch as stored, the speed display's start.
  const auto& state = State();
  // The rows follow LiveComponents() in order; each component names, as a member pointer, the
  // program-state text of its installed version.
  for (std::size_t row = 0; row < installedLabels_.size(); ++row) {
    installedLabels_[row]->setText(
        QString::fromStdString(state.*LiveComponents()[row].installedText));
  }
  // The stored flag is an "off" switch: 0 means the box is ticked.
  statisticCheck_->setChecked(state.settings.LiveStatisticOff == 0);
  // Started before the timer, so the first tick measures its interval from construction, matching
  // previousTickMs_ of 0.
  clock_.start();
  // From here on every request of client_ reports the start and end of its wait to OnServerWait.
  client_.SetWaitObserver([this](bool waiting) { OnServerWait(waiting); });
  speedTimer_ = new QTimer(this);
  speedTimer_->setObjectName("Timer1");
  speedTimer_->setInterval(SpeedTickMs);
  connect(speedTimer_, &QTimer::timeout, this,
          GuardedSlot("frmUpdate::OnSpeedTick", this, &frmUpdate::OnSpeedTick));
  speedTimer_->start();
}

frmUpdate::~frmUpdate() {
  // A download still held ends its wait into this window's labels: it goes while they are whole.
  download_.reset();
  OpenWindow().Release(this);
}

void frmUpdate::BuildControls() {
  Picture(this, "Image1", ":/pictures/update_banner.png", layout::Banner);
  auto* title =
      Text(this, "Label10", QString::fromUtf8("Kestrelon AntiVirus RealTime Update\u00ae"),
           layout::Title, Qt::AlignCenter);
  title->setWordWrap(true);
  stepLabel_ =
      Text(this, "Label3", "Download Progress Information", layout::StepLine, Qt::AlignCenter);

  // Ties a caption label to its value label and to the member that keeps the value label.
  struct ValueRow {
    const char* captionName;
    const char* caption;
    const char* valueName;
    QLabel** value;
  };
  const ValueRow rows[] = {
      {"Label5", "Download File Size:", "Label7", &sizeValue_},
      {"Label6", "Download complete:", "Label9", &receivedValue_},
      {"Label4", "Download Speed:", "Label8", &speedValue_},
  };
  // The three rows stack 18 pixels apart: tops 96, 114 and 132.
  int top = layout::FirstRowTop;
  for (const ValueRow& row : rows) {
    Text(this, row.captionName, row.caption,
         Row(layout::RowCaptionLeft, layout::RowCaptionWidth, top));
    *row.value =
        Text(this, row.valueName, "0", Row(layout::RowValueLeft, layout::RowValueWidth, top));
    top += layout::RowHeight;
  }
  Picture(this, "Image2", ":/pictures/update_download.png", layout::DownloadPicture);

  progressBar_ = new QProgressBar(this);
  progressBar_->setObjectName("ProgressBar1");
  progressBar_->setRange(0, 100);
  progressBar_->setValue(0);
  progressBar_->setTextVisible(false);
  progressBar_->setGeometry(layout::Progress);
  percentLabel_ = Text(this, "Label12", "0%", layout::Percent, Qt::AlignCenter);

  Text(this, "Label17", "You have",
       Row(layout::InstalledLeft, layout::GridColumnWidth, layout::GridHeaderTop));
  Text(this, "Label18", "Available is",
       Row(layout::AvailableLeft, layout::GridColumnWidth, layout::GridHeaderTop));
  const char* rowNames[] = {"Label13", "Label14", "Label15"};
  const char* rowCaptions[] = {"Interface Version:", "Engine Version:", "Pattern Version:"};
  const char* installedNames[] = {"Label16", "Label19", "Label20"};
  const char* availableNames[] = {"Label21", "Label22", "Label23"};
  for (std::size_t row = 0; row < 3; ++row) {
    // The grid rows sit at 220, 238 and 256; their order matches the rows the constructor fills
    // from LiveComponents().
    const int y = layout::GridFirstRowTop + static_cast<int>(row) * layout::RowHeight;
    Text(this, rowNames[row], rowCaptions[row],
         Row(layout::RowCaptionLeft, layout::RowCaptionWidth, y));
    installedLabels_[row] =
        Text(this, installedNames[row], "", Row(layout::InstalledLeft, layout::GridColumnWidth, y));
    availableLabels_[row] = Text(this, availableNames[row], "?.?.?",
                                 Row(layout::AvailableLeft, layout::GridColumnWidth, y));
  }

  statisticCheck_ = new QCheckBox("Enable Live Statistic (recommended)", this);
  statisticCheck_->setObjectName("Check1");
  statisticCheck_->setGeometry(layout::StatisticBox);

  Picture(this, "Image3", ":/pictures/update_globe.png", layout::Globe);
  Picture(this, "Image4", ":/pictures/update_button.png", layout::ConnectButton);
  connectLink_ = new ui::HotLabel("Label11", "Connect to Server", this);
  connectLink_->setGeometry(layout::ConnectButton);
  connect(connectLink_, &ui::HotLabel::clicked, this,
          GuardedSlot("frmUpdate::OnConnectClicked", this, &frmUpdate::OnConnectClicked));
}

void frmUpdate::OnConnectClicked() {
  // The road can serve events while it waits, so a second click can arrive; disabling before the
  // road starts makes it run once per window.
  if (!connectLink_->isEnabled()) return;
  connectLink_->setEnabled(false);
  KES_Online_Update();
}

int64_t frmUpdate::ReceivedByteCount() const {
  // 0 when there is no download or it has finished, so the display falls back to 0 between
  // components.
  return download_ && !download_->Finished() ? download_->Received() : 0;
}

void frmUpdate::OnSpeedTick() {
  const int64_t now = clock_.elapsed();
  const int64_t count = ReceivedByteCount();
  // For example, 2048 bytes are shown as 2 kilobytes.
  receivedValue_->setText(KilobyteText(static_cast<double>(count) / 1024));
  // The count starts again from 0 with each component; a tick across that change counts only
  // what the new one brought.
  const int64_t gained = count >= previousTickBytes_ ? count - previousTickBytes_ : count;
  const double seconds = static_cast<double>(now - previousTickMs_) / 1000;
  // For example, 51200 bytes over 1.0 s is 50 KB/s; no elapsed time gives 0 instead of a division
  // by zero.
  const double speed = seconds > 0 ? static_cast<double>(gained) / 1024 / seconds : 0;
  speedValue_->setText(KilobyteText(speed, "KB/s"));
  previousTickMs_ = now;
  previousTickBytes_ = count;
  // A server that takes the connection and says nothing is waited for until the time-out; the
  // seconds show that the window has not frozen meanwhile.
  if (waitingForServer_) stepLabel_->setText(WaitingText((now - waitStartMs_) / 1000));
}

void frmUpdate::OnServerWait(bool waiting) {
  // Repeated reports of the same state are ignored, so the text saved at the start of a wait is
  // never overwritten by the waiting text itself.
  if (waiting == waitingForServer_) return;
  waitingForServer_ = waiting;
  if (!waiting) {
    stepLabel_->setText(stepBeforeWait_);
    return;
  }
  stepBeforeWait_ = stepLabel_->text();
  waitStartMs_ = clock_.elapsed();
  // The count appears from the next timer tick on.
  stepLabel_->setText(WaitingText(0));
}

void frmUpdate::closeEvent(QCloseEvent* event) {
  // Set first, so Closing() is true at once: ShowWindow then builds a new window and the road ends
  // quietly.
  closing_ = true;
  speedTimer_->stop();
  // Ending each transfer ends any local wait the road is in.
  Guarded("frmUpdate::closeEvent", [this] { client_.CancelAll(); });
  OpenWindow().Release(this);
  // Qt deletes the window, once a road still on the stack has unwound.
  event->accept();
}

}  // namespace kestrelon::live_update
