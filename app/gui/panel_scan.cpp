/*
 * Builds the scan panel: a frameless window of fixed-place labels over a background picture. In
 * its scope area a scan line and a radar sweep are repainted on a 100 ms timer, and an intro text
 * is typed out on a 50 ms timer. While loaded, the panel is the slot's open panel and
 * Services().view, and ScanPanelOpen is set; Unload gives all three back once, on close or at
 * destruction. Start runs the whole scan inside OnStartClicked with running_ set, and a close
 * during the run only asks it to stop and is carried out afterwards. The scan writes labels
 * through SetLabel, which stores the text; ShowWrittenLabels copies it into the widgets just
 * before a repaint.
 */
#include "panel_scan.h"

#include <QCloseEvent>
#include <QFrame>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "app/core/scan_run.h"
#include "panel_scan_layout.h"
#include "platform/boundary_guard.h"
#include "platform/scoped_value.h"
#include "report_html.h"
#include "scan_commands.h"
#include "ui/meter/ole_color.h"
#include "ui/widgets/bring_forward.h"
#include "ui/widgets/eliding_label.h"
#include "ui/widgets/region_from_bitmap.h"
#include "ui/widgets/single_window.h"
#include "ui/widgets/twips.h"
#include "ui/widgets/window_drag.h"

namespace kestrelon::gui {

namespace layout = panel_layout;

namespace {

// The scan line's travel in twips. Each tick moves it down until it passes ScanLineEnd, then it
// wraps back to ScanLineStart.
constexpr int ScanLineStart = 2240;
constexpr int ScanLineEnd = 4180;
constexpr int ScanLineStepTwips = 100;  // a tick of Timer1 moves the scan line this far
constexpr int SweepStepDegrees = 10;    // and the sweep this far
// Full scale of the meter, set in OnLoad.
constexpr int32_t MeterMax = 3000000;
constexpr int SweepTickMs = 100;                   // Timer1
constexpr int IntroTickMs = 50;                    // Timer2: one character of the intro a tick
constexpr uint32_t MeterBackBlack = 0;             // Live1's BackColor, 0x00BBGGRR
constexpr QColor ScopeGreen(10, 203, 51);          // the meter's green, for the scan line's glow
constexpr QColor ScopeBrightGreen(120, 240, 150);  // the scan line and the sweep
constexpr int GlowAlpha = 90;
constexpr int GlowHeight = 14;  // the glow trails this far above the scan line
constexpr double ScanLinePen = 1.5;
constexpr int ScopeFrameWidth = 2;  // what is drawn in the scope keeps off its frame
constexpr int EchoCount = 4;        // fading copies of the sweep behind it
constexpr int EchoStepDegrees = 4;  // each echo trails the one before it by this much
constexpr double SweepPen = 2.0;
constexpr double EchoPen = 1.5;
constexpr int EchoAlpha = 120;  // the nearest echo; each further one is fainter
constexpr int EchoFade = 24;

QColor WithAlpha(QColor colour, int alpha) {
  colour.setAlpha(alpha);
  return colour;
}

// Slot holding the loaded panel: the constructor Keeps it, Unload Releases it, and Instance reads
// it.
ui::SingleWindow<PanelScan>& LoadedPanel() {
  static ui::SingleWindow<PanelScan> panel;
  return panel;
}

// Sound settings are int16 switches; any non-zero value means on.
bool On(int16_t soundSwitch) { return soundSwitch != 0; }

QString ScanTypeText(ScanType type) {
  switch (type) {
    case ScanType::Default: return "Default System Scan - all hard drives";
    case ScanType::Custom: return "Custom System Scan";
    case ScanType::Full: return "Full System Scan - all drives, all files";
  }
  // An enum value not listed above gives an empty line.
  return {};
}

// The label roles of the panel's style sheet.
constexpr char Caption[] = "caption";
constexpr char Value[] = "value";
constexpr char TableCaption[] = "tableCaption";
constexpr char Count[] = "count";
constexpr char Status[] = "status";

// Rules pick colours and fonts by the "role" property that AddLabel sets, or by object name. A
// label with no role gets only the plain QLabel rule.
const char* PanelStyle() {
  return R"(
    QLabel { color: #f0f6fa; font-family: "DejaVu Sans"; font-size: 11px; background: transparent; }
    QLabel[role="caption"] { color: #9fb4c8; }
    QLabel[role="tableCaption"] { color: #9fb4c8; font-family: "DejaVu Sans Condensed"; font-size: 10px; }
    QLabel[role="count"] { font-family: "DejaVu Sans Condensed"; font-size: 10px; }
    QLabel[role="status"] { color: #e6f4ea; font-size: 10px; }
    QLabel#Label24 { font-size: 12px; font-weight: bold; }
    QLabel#Label15 { color: #0acb33; font-size: 12px; font-weight: bold; }
    QLabel#Label33 { color: #78f096; font-family: "DejaVu Sans Mono"; font-size: 10px; }
    QLabel#Label9 { color: #ff8a80; }
    QLabel#Label10 { color: #ff5a4e; font-weight: bold; }
    QLabel#Label4, QLabel#Label23 { font-size: 13px; font-weight: bold; padding-left: 18px; }
    QFrame[role="divider"] { color: #4e6884; }
  )";
}

}  // namespace

PanelScan* PanelScan::Instance() { return LoadedPanel().Get(); }

PanelScan* PanelScan::Load() {
  // Load refuses while a drag-drop scan runs and returns null; the caller must check for that.
  if (State().flags.DragScanMode) {
    ShowMessage("Drag/Drop file scan still executing - please try later");
    return nullptr;
  }
  auto* panel = new PanelScan;
  if (QScreen* screen = panel->screen()) {
    // Centred using the layout's Width and Height.
    panel->move(screen->availableGeometry().center() -
                QPoint(layout::Width / 2, layout::Height / 2));
  }
  ui::BringForward(*panel);
  return panel;
}

PanelScan::PanelScan()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      background_(":/pictures/panel_scan.png") {
  // Kept first, so Instance returns this panel for the rest of construction.
  LoadedPanel().Keep(this);
  // Order matters. Both Build steps create every named label before FindWrittenControls looks them
  // up by name. OnLoad comes last because it starts the timers and takes over Services().view.
  BuildLayout();
  BuildCounterTable();
  FindWrittenControls();
  ConnectHandlers();
  OnLoad();
}

void PanelScan::BuildLayout() {
  setObjectName("PanelScan");
  setWindowTitle("KES Scan");
  setStyleSheet(PanelStyle());
  setFixedSize(layout::Width, ui::Px(OpenHeightTwips));

  // A transparent cover over the whole panel that, like the panel itself, drags the window. Labels
  // created after it sit above it.
  auto* moveForm = new QWidget(this);
  moveForm->setObjectName("MoveForm");
  moveForm->setGeometry(rect());
  moveForm->setAttribute(Qt::WA_TranslucentBackground);
  new ui::WindowDrag(moveForm, this);
  new ui::WindowDrag(this, this);

  auto* label2 = AddLabel("Label2", "Kestrelon Scanner", layout::StatusLine, Status);
  label2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  new ui::WindowDrag(label2, this);
  rollUpButton_ = new ui::HotLabel("Label3", "", this);
  rollUpButton_->setGeometry(layout::RollUpButton);
  rollUpButton_->setToolTip("Roll up");
  closeButton_ = new ui::HotLabel("Label1", "", this);
  closeButton_->setGeometry(layout::CloseButton);
  closeButton_->setToolTip("Close");

  scanTypeLine_ = AddLabel("Label24", "", layout::ScanTypeLine, nullptr, TextFit::Wrap);
  scanTypeLine_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  stateLine_ = AddLabel("Label15", "", layout::StateLine, nullptr);
  stateLine_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  introLine_ = AddLabel("Label33", "", layout::IntroText, nullptr, TextFit::Wrap);
  introLine_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // Each row gives the caption label's name and text, then the value label's name; each value
  // starts empty.
  const std::pair<const char*, const char*> infoRows[][2] = {
      {{"Label5", "FileName:"}, {"Label6", ""}},
      {{"Label7", "FileSize:"}, {"Label8", ""}},
      {{"Label25", "Packed:"}, {"Label26", ""}},
      {{"Label22", "Process:"}, {"Label34", ""}},
  };
  for (int row = 0; row < layout::InfoRows; ++row) {
    // Row n's top is InfoFirstRow + n × InfoRowHeight, so row 2 sits two row heights below the
    // first.
    const int top = layout::InfoFirstRow + row * layout::InfoRowHeight;
    AddLabel(infoRows[row][0].first, infoRows[row][0].second,
             QRect(layout::InfoCaptionLeft, top, layout::InfoCaptionWidth, layout::InfoRowHeight),
             Caption);
    AddLabel(infoRows[row][1].first, "",
             QRect(layout::InfoValueLeft, top, layout::InfoValueWidth, layout::InfoRowHeight),
             Value);
  }

  // All three pictures share one place and start hidden; SetPictureVisible shows the one wanted.
  AddPicture("picScan", "pic_scan.png");
  AddPicture("picRuntime", "pic_runtime.png");
  AddPicture("picArchiv", "pic_archiv.png");

  meter_ = new ui::XGraphMeter(this);
  meter_->setObjectName("Live1");
  meter_->setGeometry(layout::MeterBox);
  meter_->SetBackColor(MeterBackBlack);
  meter_->SetBarWidth(2);
  meter_->SetFlat(true);
  meter_->SetInverted(false);

  startButton_ = new ui::HotLabel("Label4", "Start Scan", this);
  startButton_->setGeometry(layout::StartButton);
  stopButton_ = new ui::HotLabel("Label23", "Stop Scan", this);
  stopButton_->setGeometry(layout::StopButton);
  // Stop stays disabled until RunScan enables it.
  stopButton_->setEnabled(false);
}

void PanelScan::BuildCounterTable() {
  AddTableRow(0, 0, "Label9", "Dangerous:", "Label10");
  AddTableRow(0, 1, "Label11", "Warnings:", "Label12");
  AddTableRow(0, 2, "Label13", "Informations:", "Label14");
  AddTableRow(1, 0, "Label17", "scanned drives:", "Label19");
  AddTableRow(1, 1, "Label16", "scanned directories:", "Label20");
  AddTableRow(1, 2, "Label18", "scanned files:", "Label21");
  AddTableRow(2, 0, "Label27", "Runtime packed:", "Label30");
  AddTableRow(2, 1, "Label28", "Archiv packed:", "Label31");
  AddTableRow(2, 2, "Label29", "Encryped:", "Label32");

  AddLabel("Label35", "Scan completed:", layout::TotalCaption, Caption);
  AddLabel("labelTotal", "0.00 MB", layout::TotalValue, Value);
  AddLabel("Label36", "Average Scan Speed:", layout::SpeedCaption, Caption);
  AddLabel("labelSpeed", "0.00 MB/sec", layout::SpeedValue, Value);
  // The total and speed lines stay hidden until RunScan shows them.
  for (const char* hidden : {"Label35", "labelTotal", "Label36", "labelSpeed"})
    findChild<QLabel*>(hidden)->hide();

  // The column dividers of the counter table.
  const std::pair<const char*, int> dividers[] = {{"Line2", layout::FirstDivider},
                                                  {"Line3", layout::SecondDivider},
                                                  {"Line7", layout::FirstDivider},
                                                  {"Line6", layout::SecondDivider}};
  for (int i = 0; i < 4; ++i) {
    auto* line = new QFrame(this);
    line->setObjectName(dividers[i].first);
    line->setProperty("role", "divider");
    line->setFrameShape(QFrame::VLine);
    // i/2 puts Line2 and Line3 in the table's upper half and Line7 and Line6 in the lower half.
    // For example, with a table height of 60, half is 27, so the tops are TableBox.top() + 3 and +
    // 30.
    const int half = layout::TableBox.height() / 2 - 3;
    line->setGeometry(dividers[i].second, layout::TableBox.top() + 3 + (i / 2) * half, 1, half);
  }
}

// The labels and pictures that the scan writes, by the names the pipeline knows them by.
void PanelScan::FindWrittenControls() {
  // Looked up by the names given when the labels were built. A name that is not found leaves a
  // null widget, and SetLabel then skips that label.
  for (const auto& [label, controlName] : PanelLabelControls)
    labels_[static_cast<std::size_t>(label)].widget = findChild<QLabel*>(controlName);
  pictures_ = {{PanelPicture::picScan, findChild<QLabel*>("picScan")},
               {PanelPicture::picRuntime, findChild<QLabel*>("picRuntime")},
               {PanelPicture::picArchiv, findChild<QLabel*>("picArchiv")}};
}

void PanelScan::ConnectHandlers() {
  connect(startButton_, &ui::HotLabel::clicked, this,
          GuardedSlot("PanelScan::OnStartClicked", this, &PanelScan::OnStartClicked));
  connect(stopButton_, &ui::HotLabel::clicked, this,
          GuardedSlot("PanelScan::OnStopClicked", this, &PanelScan::OnStopClicked));
  connect(closeButton_, &ui::HotLabel::clicked, this,
          GuardedSlot("PanelScan::OnCloseClicked", this, &PanelScan::OnCloseClicked));
  connect(rollUpButton_, &ui::HotLabel::clicked, this,
          GuardedSlot("PanelScan::OnRollUpClicked", this, &PanelScan::OnRollUpClicked));
  sweepTimer_.setObjectName("Timer1");
  // The timers are only configured here; OnLoad starts the sweep and Scan_Intro starts the intro.
  sweepTimer_.setInterval(SweepTickMs);
  connect(&sweepTimer_, &QTimer::timeout, this,
          GuardedSlot("PanelScan::OnSweepTick", this, &PanelScan::OnSweepTick));
  introTimer_.setObjectName("Timer2");
  introTimer_.setInterval(IntroTickMs);
  connect(&introTimer_, &QTimer::timeout, this,
          GuardedSlot("PanelScan::OnIntroTick", this, &PanelScan::OnIntroTick));
}

void PanelScan::OnLoad() {
  ui::ChangeMask(*this, QImage(":/pictures/panel_scan_mask.png"));
  scanTypeLine_->setText(ScanTypeText(State().scanType));
  meter_->SetMax(MeterMax);
  meter_->SetForeColor(MeterGreen);
  // Saved so that Unload can hand the view back, and only if the panel still holds it.
  previousView_ = Services().view;
  Services().view = this;
  // While this is set, a drop on frmCheck is refused with a message.
  State().flags.ScanPanelOpen = true;
  sweepTimer_.start();
  Scan_Intro();
}

PanelScan::~PanelScan() { Unload(); }

// Runs once, guarded by unloaded_. ScanPanelOpen is cleared only when this is still the loaded
// panel, so a panel that is no longer loaded cannot clear the flag of the panel that is.
void PanelScan::Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  sweepTimer_.stop();
  introTimer_.stop();
  if (Services().view == this) Services().view = previousView_;
  if (Instance() == this) State().flags.ScanPanelOpen = false;
  LoadedPanel().Release(this);
}

QLabel* PanelScan::AddLabel(const char* name, const QString& text, const QRect& place,
                            const char* role, TextFit fit) {
  // Paths and names are shortened in the middle to their one line; the panel's own sentences
  // are wrapped and shown whole.
  QLabel* label = fit == TextFit::Elide ? new ui::ElidingLabel(text, this) : new QLabel(text, this);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(fit == TextFit::Wrap);
  // Fixed in place: a new text then asks no layout of the panel, and the scan sets several a
  // file.
  label->move(place.topLeft());
  label->setFixedSize(place.size());
  if (role) label->setProperty("role", role);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}

void PanelScan::AddTableRow(int column, int row, const char* captionName, const QString& caption,
                            const char* valueName) {
  // The count sits against the column's right edge and the caption stops CaptionCountGap short of
  // it. For example, with a right edge of 300, a CountWidth of 40 and a gap of 4, the count spans
  // 260 to 300 and the caption ends at 256.
  const int top = layout::TableFirstRow + row * layout::RowHeight;
  const int left = layout::TableColumnLeft[column];
  const int countLeft = layout::TableColumnRight[column] - layout::CountWidth;
  const int captionRight = countLeft - layout::CaptionCountGap;
  AddLabel(captionName, caption, QRect(left, top, captionRight - left, layout::RowHeight),
           TableCaption);
  QLabel* value =
      AddLabel(valueName, "0", QRect(countLeft, top, layout::CountWidth, layout::RowHeight), Count);
  value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

QLabel* PanelScan::AddPicture(const char* name, const char* picture) {
  auto* label = new QLabel(this);
  label->setObjectName(name);
  label->setPixmap(QPixmap(QString(":/pictures/") + picture));
  label->setGeometry(layout::StatusPicture);
  label->hide();
  return label;
}

void PanelScan::Scan_Intro() {
  introLine_->clear();
  introPosition_ = 0;
  intro_ = IntroText;
  introTimer_.start();
}

void PanelScan::OnIntroTick() {
  // One character per tick: at 50 ms, a 200-character intro takes 10 s.
  if (introPosition_ < intro_.size()) {
    introLine_->setText(introLine_->text() + intro_.at(introPosition_));
    ++introPosition_;
  }
  // A separate check, so the timer stops on the tick that adds the last character, and on the
  // first tick for an empty intro.
  if (introPosition_ >= intro_.size()) {
    introTimer_.stop();
    introPosition_ = 0;
  }
}

void PanelScan::OnSweepTick() {
  // sweepAngle_ is never wrapped; paintEvent uses it only through cos and sin.
  sweepAngle_ += SweepStepDegrees;
  scanLineTwips_ += ScanLineStepTwips;
  // For example, from 4100 the next step gives 4200, which is past 4180, so the line jumps back to
  // 2240. It visits 2240, 2340 and so on up to 4140.
  if (scanLineTwips_ > ScanLineEnd) scanLineTwips_ = ScanLineStart;
  if (scanning_) {
    // The state line alternates between upper and lower case on each tick, but only while a run is
    // scanning.
    blinkUpper_ = !blinkUpper_;
    stateLine_->setText(blinkUpper_ ? "SCANNING" : "scanning");
  }
  // Only the scope area is repainted on each tick.
  update(layout::ScopeBox);
}

void PanelScan::OnActivated() {
  if (!ZoomSoundPending()) return;
  if (On(State().settings.SoundZoomIn))
    Services().sound->PlayWave(WaveSoundId::WaveZoomIn, PlayMode::Asynchronous);
  // The pending flag is cleared even when the zoom sound is switched off, so the sound plays at
  // most once per pending flag.
  ZoomSoundPending() = false;
}

void PanelScan::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    Guarded("PanelScan::OnActivated", [this] { OnActivated(); });
}

void PanelScan::OnRollUpClicked() {
  rolledUp_ = !rolledUp_;
  // Rolling up only changes the fixed height; the controls below are cut off, not removed.
  setFixedHeight(ui::Px(rolledUp_ ? RolledHeightTwips : OpenHeightTwips));
}

void PanelScan::OnCloseClicked() { StopAndClose(); }

void PanelScan::StopAndClose() {
  // During a run, closing only asks the run to stop; OnStartClicked closes the panel once RunScan
  // has returned.
  if (running_) {
    closeWhenIdle_ = true;
    State().flags.StopRequested = true;
    return;
  }
  close();
}

void PanelScan::closeEvent(QCloseEvent* event) {
  if (running_) {
    // The run still uses the panel; it closes once the run has unwound.
    closeWhenIdle_ = true;
    State().flags.StopRequested = true;
    event->ignore();
    return;
  }
  // Closed, it lets go of the scan at once; Qt deletes it once its handlers have returned.
  Unload();
  event->accept();
}

void PanelScan::OnStopClicked() {
  RequestStop();
  stopButton_->setEnabled(false);
  closeButton_->setEnabled(true);
}

void PanelScan::OnStartClicked() {
  // Blocks a second run: RunScan keeps serving events, so Start can be clicked again during a run.
  if (running_) return;  // one run at a time
  {
    const ui::HandlerScope serving(*this);
    // running_ goes back to false when this block ends, even when RunScan throws, so the close
    // below is accepted by closeEvent.
    const ScopedValue run(running_, true);
    RunScan();
  }
  // Carries out a close that closeEvent or StopAndClose put off during the run.
  if (closeWhenIdle_) close();
}

void PanelScan::RunScan() {
  auto& state = State();
  // Close is disabled during the run; OnStopClicked and the end of the run enable it again.
  closeButton_->setEnabled(false);
  StartScanReports();

  scanning_ = true;
  // Cleared, so a stop asked for during an earlier run does not end this one at once.
  state.flags.StopRequested = false;
  stopButton_->setEnabled(true);
  stateLine_->setText("Scanning for viruses");
  introTimer_.stop();
  introLine_->clear();
  // The intro's place says it for as long as the panel shows this run.
  if (state.noSignatures)
    introLine_->setText(QString(NoSignaturesLabel) + " " + QString(NoSignaturesText));
  for (const char* shown : {"Label36", "labelSpeed", "Label35", "labelTotal"})
    findChild<QLabel*>(shown)->show();
  ServePendingEventsNow();

  if (On(state.settings.SoundScanStart))
    Services().sound->PlayWave(WaveSoundId::WaveScanStart, PlayMode::Synchronous);
  SetPictureVisible(PanelPicture::picScan, true);
  ScanAllTargets();
  // Shows label writes from the run that no repaint has picked up yet.
  ShowWrittenLabels();

  SetPictureVisible(PanelPicture::picScan, false);
  closeButton_->setEnabled(true);
  scanning_ = false;
  stopButton_->setEnabled(false);
  stateLine_->setText("ready.");
  ServePendingEventsNow();  // the end of the run shows every label's last value
  if (On(state.settings.SoundScanReady))
    Services().sound->PlayWave(WaveSoundId::WaveScanReady, PlayMode::Synchronous);

  FinishScanReports();
  // An infection count of zero or less plays the no-virus sound.
  if (state.counters.InfectionCount <= 0) {
    if (On(state.settings.SoundNoVirus))
      Services().sound->PlayWave(WaveSoundId::WaveNoVirus, PlayMode::Synchronous);
  } else if (On(state.settings.SoundVirusFound)) {
    Services().sound->PlayWave(WaveSoundId::WaveVirusFound, PlayMode::Synchronous);
  }
  ReportHTML::ShowViewer();
}

// Stores the text and marks the label changed; the widget's text changes only in
// ShowWrittenLabels. A label with no widget drops the write.
void PanelScan::SetLabel(PanelLabel label, const std::string& text) {
  WrittenLabel& written = labels_[static_cast<std::size_t>(label)];
  if (written.widget == nullptr) return;
  written.text = text;
  written.changed = true;
  // One repaint asked for is enough for every label until it comes; a hidden label cannot ask.
  if (!repaintAsked_ && written.widget->isVisible()) {
    repaintAsked_ = true;
    written.widget->update();
  }
}

// Copies each changed text into its widget once and skips unchanged labels. Entries without a
// widget are never marked changed, because SetLabel returns early for them.
void PanelScan::ShowWrittenLabels() {
  repaintAsked_ = false;
  for (WrittenLabel& written : labels_) {
    if (!written.changed) continue;
    written.changed = false;
    written.widget->setText(QString::fromStdString(written.text));
  }
}

bool PanelScan::event(QEvent* event) {
  // Before the repaint: what the labels show is painted with it.
  if (event->type() == QEvent::UpdateRequest)
    Guarded("PanelScan::ShowWrittenLabels", [this] { ShowWrittenLabels(); });
  return QWidget::event(event);
}

void PanelScan::SetPictureVisible(PanelPicture picture, bool visible) {
  auto it = pictures_.find(picture);
  if (it != pictures_.end()) it->second->setVisible(visible);
}

void PanelScan::SetMeterForeColor(uint32_t color) { meter_->SetForeColor(color); }

void PanelScan::UpdateMeter(int64_t value) {
  // Clamped before the cast, so 5000000000 becomes 2147483647 instead of wrapping.
  meter_->Update(static_cast<int32_t>(std::clamp<int64_t>(
      value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
}

void PanelScan::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, background_);
  painter.setRenderHint(QPainter::Antialiasing);
  // Clipped to the scope's inside, so the glow and the sweep never cover its frame.
  painter.setClipRect(
      QRect(layout::ScopeBox)
          .adjusted(ScopeFrameWidth, ScopeFrameWidth, -ScopeFrameWidth, -ScopeFrameWidth));

  // Line8: the scan line, with a soft glow trailing above it.
  const double y = scanLineTwips_ / static_cast<double>(ui::TwipsPerPixel);
  // The glow fades from transparent at its top to GlowAlpha at the scan line.
  QLinearGradient glow(0, y - GlowHeight, 0, y);
  glow.setColorAt(0, WithAlpha(ScopeGreen, 0));
  glow.setColorAt(1, WithAlpha(ScopeGreen, GlowAlpha));
  painter.fillRect(QRectF(layout::ScanLineLeft, y - GlowHeight,
                          layout::ScanLineRight - layout::ScanLineLeft, GlowHeight),
                   glow);
  painter.setPen(QPen(ScopeBrightGreen, ScanLinePen));
  painter.drawLine(QPointF(layout::ScanLineLeft, y), QPointF(layout::ScanLineRight, y));

  // Line1: the radar sweep, with fading echoes of its last positions.
  const QPointF centre = layout::SweepCentre;
  // Drawn from the farthest echo to the sweep itself, so the sweep is painted last and lies on
  // top.
  for (int echo = EchoCount; echo >= 0; --echo) {
    // Each echo trails the next by 4 degrees: at a sweep angle of 90, the echoes are at 86, 82, 78
    // and 74.
    const double radians = (sweepAngle_ - echo * EchoStepDegrees) * std::numbers::pi / 180;
    const QPointF end = centre + QPointF(layout::SweepRadius * std::cos(radians),
                                         layout::SweepRadius * std::sin(radians));
    const bool sweep = echo == 0;
    // The sweep is opaque, and echo n has alpha 120 − 24n: 96, 72, 48 and 24.
    painter.setPen(QPen(WithAlpha(ScopeBrightGreen, sweep ? 255 : EchoAlpha - echo * EchoFade),
                        sweep ? SweepPen : EchoPen));
    painter.drawLine(centre, end);
  }
}

}  // namespace kestrelon::gui
