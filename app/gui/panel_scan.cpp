#include "panel_scan.h"

#include <QCloseEvent>
#include <QFrame>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <limits>

#include "boundary_guard.h"
#include "eliding_label.h"
#include "meter/ole_color.h"
#include "panel_scan_layout.h"
#include "region_from_bitmap.h"
#include "report_html.h"
#include "scan_commands.h"
#include "scan_run.h"
#include "window_drag.h"

namespace kestrelon::gui {

namespace layout = panel_layout;

namespace {

constexpr int TwipsPerPixel = 15;
constexpr double Pi = 3.14159;
constexpr int ScanLineStart = 2240;
constexpr int ScanLineEnd = 4180;
constexpr int32_t MeterMax = 3000000;

PanelScan* loadedPanel = nullptr;

bool On(int16_t soundSwitch) { return soundSwitch != 0; }

QString ScanTypeText(ScanType type) {
  switch (type) {
    case ScanType::Default: return "Default System Scan - all hard drives";
    case ScanType::Custom: return "Custom System Scan";
    case ScanType::Full: return "Full System Scan - all drives, all files";
  }
  return {};
}

// The label roles of the panel's style sheet.
constexpr char Caption[] = "caption";
constexpr char Value[] = "value";
constexpr char Status[] = "status";

const char* PanelStyle() {
  return R"(
    QLabel { color: #f0f6fa; font-family: "DejaVu Sans"; font-size: 11px; background: transparent; }
    QLabel[role="caption"] { color: #9fb4c8; }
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

PanelScan* PanelScan::Instance() { return loadedPanel; }

PanelScan* PanelScan::Load() {
  if (State().flags.DragScanMode) {
    ShowMessage("Drag/Drop file scan still executing - please try later");
    return nullptr;
  }
  auto* panel = new PanelScan;
  if (QScreen* screen = panel->screen()) {
    panel->move(screen->availableGeometry().center() -
                QPoint(layout::Width / 2, layout::Height / 2));
  }
  panel->show();
  panel->raise();
  panel->activateWindow();
  return panel;
}

PanelScan::PanelScan()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      background_(":/pictures/panel_scan.png") {
  loadedPanel = this;
  setObjectName("PanelScan");
  setWindowTitle("KES Scan");
  setAttribute(Qt::WA_DeleteOnClose);
  setStyleSheet(PanelStyle());
  setFixedSize(layout::Width, OpenHeightTwips / TwipsPerPixel);

  auto* moveForm = new QWidget(this);
  moveForm->setObjectName("MoveForm");
  moveForm->setGeometry(rect());
  moveForm->setAttribute(Qt::WA_TranslucentBackground);
  new WindowDrag(moveForm, this);
  new WindowDrag(this, this);

  auto* label2 = AddLabel("Label2", "Kestrelon Scanner", layout::StatusLine, Status);
  label2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  new WindowDrag(label2, this);
  Label3 = new HotLabel("Label3", "", this);
  Label3->setGeometry(layout::RollUpButton);
  Label3->setToolTip("Roll up");
  Label1 = new HotLabel("Label1", "", this);
  Label1->setGeometry(layout::CloseButton);
  Label1->setToolTip("Close");

  Label24 = AddLabel("Label24", "", layout::ScanTypeLine, nullptr);
  Label24->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label15 = AddLabel("Label15", "", layout::StateLine, nullptr);
  Label15->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label33 = AddLabel("Label33", "", layout::IntroText, nullptr);
  Label33->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label33->setWordWrap(true);

  const std::pair<const char*, const char*> infoRows[][2] = {
      {{"Label5", "FileName:"}, {"Label6", ""}},
      {{"Label7", "FileSize:"}, {"Label8", ""}},
      {{"Label25", "Packed:"}, {"Label26", ""}},
      {{"Label22", "Process:"}, {"Label34", ""}},
  };
  for (int row = 0; row < layout::InfoRows; ++row) {
    const int top = layout::InfoFirstRow + row * layout::InfoRowHeight;
    AddLabel(infoRows[row][0].first, infoRows[row][0].second,
             QRect(layout::InfoCaptionLeft, top, layout::InfoCaptionWidth, layout::InfoRowHeight),
             Caption);
    AddLabel(infoRows[row][1].first, "",
             QRect(layout::InfoValueLeft, top, layout::InfoValueWidth, layout::InfoRowHeight),
             Value);
  }

  AddTableRow(0, 0, "Label9", "Dangerous:", "Label10");
  AddTableRow(0, 1, "Label11", "Warnings:", "Label12");
  AddTableRow(0, 2, "Label13", "Informations:", "Label14");
  AddTableRow(1, 0, "Label17", "scanned drives:", "Label19");
  AddTableRow(1, 1, "Label16", "scanned directories:", "Label20");
  AddTableRow(1, 2, "Label18", "scanned files:", "Label21");
  AddTableRow(2, 0, "Label27", "Runtime packed:", "Label30");
  AddTableRow(2, 1, "Label28", "Archiv packed:", "Label31");
  AddTableRow(2, 2, "Label29", "Encryped:", "Label32");

  const QRect footer = layout::FooterBox;
  AddLabel("Label35", "Scan completed:", QRect(14, footer.top(), 100, footer.height()), Caption);
  AddLabel("labelTotal", "0.00 MB", QRect(114, footer.top(), 110, footer.height()), Value);
  AddLabel("Label36", "Average Scan Speed:", QRect(236, footer.top(), 128, footer.height()),
           Caption);
  AddLabel("labelSpeed", "0.00 MB/sec", QRect(364, footer.top(), 104, footer.height()), Value);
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
    const int half = layout::TableBox.height() / 2 - 3;
    line->setGeometry(dividers[i].second, layout::TableBox.top() + 3 + (i / 2) * half, 1, half);
  }

  AddPicture("picScan", "pic_scan.png");
  AddPicture("picRuntime", "pic_runtime.png");
  AddPicture("picArchiv", "pic_archiv.png");

  Live1 = new ui::XGraphMeter(this);
  Live1->setObjectName("Live1");
  Live1->setGeometry(layout::MeterBox);
  Live1->SetBackColor(0);
  Live1->SetBarWidth(2);
  Live1->SetFlat(true);
  Live1->SetInverted(false);

  Label4 = new HotLabel("Label4", "Start Scan", this);
  Label4->setGeometry(layout::StartButton);
  Label23 = new HotLabel("Label23", "Stop Scan", this);
  Label23->setGeometry(layout::StopButton);
  Label23->setEnabled(false);

  connect(Label4, &HotLabel::clicked, this,
          GuardedSlot("PanelScan::Label4_Click", this, &PanelScan::Label4_Click));
  connect(Label23, &HotLabel::clicked, this,
          GuardedSlot("PanelScan::Label23_Click", this, &PanelScan::Label23_Click));
  connect(Label1, &HotLabel::clicked, this,
          GuardedSlot("PanelScan::Label1_Click", this, &PanelScan::Label1_Click));
  connect(Label3, &HotLabel::clicked, this,
          GuardedSlot("PanelScan::Label3_Click", this, &PanelScan::Label3_Click));
  Timer1.setObjectName("Timer1");
  Timer1.setInterval(100);
  connect(&Timer1, &QTimer::timeout, this,
          GuardedSlot("PanelScan::Timer1_Timer", this, &PanelScan::Timer1_Timer));
  Timer2.setObjectName("Timer2");
  Timer2.setInterval(50);
  connect(&Timer2, &QTimer::timeout, this,
          GuardedSlot("PanelScan::Timer2_Timer", this, &PanelScan::Timer2_Timer));

  const std::pair<PanelLabel, const char*> written[] = {
      {PanelLabel::Label2, "Label2"},         {PanelLabel::Label6, "Label6"},
      {PanelLabel::Label8, "Label8"},         {PanelLabel::Label10, "Label10"},
      {PanelLabel::Label12, "Label12"},       {PanelLabel::Label19, "Label19"},
      {PanelLabel::Label20, "Label20"},       {PanelLabel::Label21, "Label21"},
      {PanelLabel::Label26, "Label26"},       {PanelLabel::Label30, "Label30"},
      {PanelLabel::Label31, "Label31"},       {PanelLabel::Label34, "Label34"},
      {PanelLabel::labelTotal, "labelTotal"}, {PanelLabel::labelSpeed, "labelSpeed"}};
  for (const auto& [id, name] : written) labels_[id] = findChild<QLabel*>(name);
  pictures_ = {{PanelPicture::picScan, findChild<QLabel*>("picScan")},
               {PanelPicture::picRuntime, findChild<QLabel*>("picRuntime")},
               {PanelPicture::picArchiv, findChild<QLabel*>("picArchiv")}};

  // Load.
  ChangeMask(*this, QImage(":/pictures/panel_scan_mask.png"));
  Label24->setText(ScanTypeText(State().scanType));
  Live1->SetMax(MeterMax);
  Live1->SetForeColor(MeterGreen);
  previousView_ = Services().view;
  Services().view = this;
  State().flags.ScanPanelOpen = true;
  Timer1.start();
  Scan_Intro();
}

PanelScan::~PanelScan() {
  if (Services().view == this) Services().view = previousView_;
  if (loadedPanel == this) {
    loadedPanel = nullptr;
    State().flags.ScanPanelOpen = false;
  }
}

QLabel* PanelScan::AddLabel(const char* name, const QString& text, const QRect& place,
                            const char* role) {
  auto* label = new ElidingLabel(text, this);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(place);
  if (role) label->setProperty("role", role);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}

void PanelScan::AddTableRow(int column, int row, const char* captionName, const QString& caption,
                            const char* valueName) {
  const int top = layout::TableFirstRow + row * layout::RowHeight;
  const int left = layout::TableColumnLeft[column];
  const int right = layout::TableColumnRight[column];
  AddLabel(captionName, caption, QRect(left, top, right - left, layout::RowHeight), Caption);
  QLabel* value =
      AddLabel(valueName, "0", QRect(left, top, right - left, layout::RowHeight), Value);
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
  Label33->clear();
  introPosition_ = 0;
  intro_ = IntroText;
  Timer2.start();
}

void PanelScan::Timer2_Timer() {
  if (introPosition_ < intro_.size()) {
    Label33->setText(Label33->text() + intro_.at(introPosition_));
    ++introPosition_;
  }
  if (introPosition_ >= intro_.size()) {
    Timer2.stop();
    introPosition_ = 0;
  }
}

void PanelScan::Timer1_Timer() {
  sweepAngle_ += 10;
  scanLineTwips_ += 100;
  if (scanLineTwips_ > ScanLineEnd) scanLineTwips_ = ScanLineStart;
  if (scanning_) {
    blinkUpper_ = !blinkUpper_;
    Label15->setText(blinkUpper_ ? "SCANNING" : "scanning");
  }
  update(layout::ScopeBox);
}

void PanelScan::Form_Activate() {
  if (!ZoomSoundPending()) return;
  if (On(State().settings.SoundZoomIn))
    Services().sound->PlayWave(WaveSoundId::WaveZoomIn, PlayMode::Asynchronous);
  ZoomSoundPending() = false;
}

void PanelScan::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    Guarded("PanelScan::Form_Activate", [this] { Form_Activate(); });
}

void PanelScan::Label3_Click() {
  rolledUp_ = !rolledUp_;
  setFixedHeight((rolledUp_ ? RolledHeightTwips : OpenHeightTwips) / TwipsPerPixel);
}

void PanelScan::Label1_Click() { StopAndClose(); }

void PanelScan::StopAndClose() {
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
  State().flags.ScanPanelOpen = false;
  event->accept();
}

void PanelScan::Label23_Click() {
  RequestStop();
  Label23->setEnabled(false);
  Label1->setEnabled(true);
}

void PanelScan::Label4_Click() {
  if (running_) return;  // one run at a time
  running_ = true;
  RunScan();
  running_ = false;
  if (closeWhenIdle_) close();
}

void PanelScan::RunScan() {
  auto& state = State();
  Label1->setEnabled(false);
  StartScanReports();

  scanning_ = true;
  state.flags.StopRequested = false;
  Label23->setEnabled(true);
  Label15->setText("Scanning for viruses");
  Timer2.stop();
  Label33->clear();
  for (const char* shown : {"Label36", "labelSpeed", "Label35", "labelTotal"})
    findChild<QLabel*>(shown)->show();
  ServePendingEventsNow();

  if (On(state.settings.SoundScanStart))
    Services().sound->PlayWave(WaveSoundId::WaveScanStart, PlayMode::Synchronous);
  SetPictureVisible(PanelPicture::picScan, true);
  ScanAllTargets();

  SetPictureVisible(PanelPicture::picScan, false);
  Label1->setEnabled(true);
  scanning_ = false;
  Label23->setEnabled(false);
  Label15->setText("ready.");
  ServePendingEventsNow();  // the end of the run shows every label's last value
  if (On(state.settings.SoundScanReady))
    Services().sound->PlayWave(WaveSoundId::WaveScanReady, PlayMode::Synchronous);

  FinishScanReports();
  if (state.counters.InfectionCount <= 0) {
    if (On(state.settings.SoundNoVirus))
      Services().sound->PlayWave(WaveSoundId::WaveNoVirus, PlayMode::Synchronous);
  } else if (On(state.settings.SoundVirusFound)) {
    Services().sound->PlayWave(WaveSoundId::WaveVirusFound, PlayMode::Synchronous);
  }
  ReportHTML::ShowViewer();
}

void PanelScan::SetLabel(PanelLabel label, const std::string& text) {
  auto it = labels_.find(label);
  if (it == labels_.end()) return;
  it->second->setText(QString::fromStdString(text));
}

void PanelScan::SetPictureVisible(PanelPicture picture, bool visible) {
  auto it = pictures_.find(picture);
  if (it != pictures_.end()) it->second->setVisible(visible);
}

void PanelScan::SetMeterForeColor(uint32_t color) { Live1->SetForeColor(color); }

void PanelScan::UpdateMeter(int64_t value) {
  Live1->Update(static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                         std::numeric_limits<int32_t>::max())));
}

void PanelScan::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, background_);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipRect(QRect(layout::ScopeBox).adjusted(2, 2, -2, -2));

  // Line8: the scan line, with a soft glow trailing above it.
  const double y = scanLineTwips_ / static_cast<double>(TwipsPerPixel);
  QLinearGradient glow(0, y - 14, 0, y);
  glow.setColorAt(0, QColor(10, 203, 51, 0));
  glow.setColorAt(1, QColor(10, 203, 51, 90));
  painter.fillRect(
      QRectF(layout::ScanLineLeft, y - 14, layout::ScanLineRight - layout::ScanLineLeft, 14), glow);
  painter.setPen(QPen(QColor(120, 240, 150), 1.5));
  painter.drawLine(QPointF(layout::ScanLineLeft, y), QPointF(layout::ScanLineRight, y));

  // Line1: the radar sweep, with fading echoes of its last positions.
  const QPointF centre = layout::SweepCentre;
  for (int echo = 4; echo >= 0; --echo) {
    const double radians = (sweepAngle_ - echo * 4) * Pi / 180;
    const QPointF end = centre + QPointF(layout::SweepRadius * std::cos(radians),
                                         layout::SweepRadius * std::sin(radians));
    painter.setPen(
        QPen(QColor(120, 240, 150, echo == 0 ? 255 : 120 - echo * 24), echo == 0 ? 2.0 : 1.5));
    painter.drawLine(centre, end);
  }
}

}  // namespace kestrelon::gui
