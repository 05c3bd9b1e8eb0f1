/*
 * Builds the update window from fixed layout rectangles and colours, then Load checks the staging
 * folder and starts a repeating spinner timer and a single-shot installation timer. When the
 * installation timer fires, both timers stop and the staged components are installed. The outcome
 * is logged, any component not installed is reported through the message sink, the staging folder
 * is removed if empty, and the program is restarted once its lock is free. Finally finished is
 * emitted. Exec serves events until that signal, and Run joins Load and Exec, returning 0 without
 * showing anything when nothing is staged.
 */
#include "form1.h"

#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>

#include "form1_layout.h"
#include "installer.h"
#include "outcome_log.h"
#include "platform/boundary_guard.h"
#include "program_restart.h"
#include "ui/widgets/event_wait.h"

namespace kestrelon::update {

namespace layout = form1_layout;

namespace {

const QColor DarkGreen(0, 128, 0);
const QColor LightGreen(0, 192, 0);
const QColor BrightGreen(0, 255, 0);

// The size leaves out the terminating NUL, so the spinner cycles through four characters.
constexpr char SpinnerCharacters[] = "|/-\\";
constexpr int SpinnerSteps = sizeof(SpinnerCharacters) - 1;

// For '/' this gives "[/] Unloading old Modules [/]", the mark on both sides.
QString SpinnerText(char c) {
  const QString mark = QStringLiteral("[") + QChar::fromLatin1(c) + QStringLiteral("]");
  return mark + QStringLiteral(" Unloading old Modules ") + mark;
}

// The nearest the platform has to the 9-point system fixed-width font the form was drawn with.
constexpr int FormFontPoints = 9;

QFont FormFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(FormFontPoints);
  return font;
}

}  // namespace

Form1::Form1(std::string programFolder, Form1Timing timing, MessageSink message, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint),
      programFolder_(std::move(programFolder)),
      timing_(timing),
      message_(std::move(message)) {
  // Without a sink from the caller, each message is a modal warning box parented to this window;
  // its result is not used.
  if (!message_) {
    message_ = [this](const QString& text) {
      QMessageBox box(QMessageBox::Warning, QString::fromLatin1(MessageTitle), text,
                      QMessageBox::Ok, this);
      static_cast<void>(ui::RunModal(box));
    };
  }
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Kestrelon Update Manager"));
  setFixedSize(layout::Width, layout::Height);
  setFont(FormFont());
  QPalette background = palette();
  background.setColor(QPalette::Window, DarkGreen);
  setPalette(background);
  setAutoFillBackground(true);

  AddRule(layout::RuleTops[0]);
  AddLabel("Label1", QStringLiteral("Kestrelon Intelligent Auto Updater"), Qt::yellow, &LightGreen,
           Qt::AlignCenter, layout::Title);
  AddRule(layout::RuleTops[1]);
  // Names follow the order of Components(); each status label is kept so Load can fill it in.
  const char* rowNames[ComponentCount] = {"Label2", "Label3", "Label4"};
  const char* statusNames[ComponentCount] = {"Label5", "Label6", "Label7"};
  for (int row = 0; row < static_cast<int>(ComponentCount); ++row) {
    AddLabel(rowNames[row], QString::fromLatin1(Components()[row].task) + ':', BrightGreen, nullptr,
             Qt::AlignLeft | Qt::AlignVCenter, layout::TaskRow(row));
    statusLabels_[row] = AddLabel(statusNames[row], QString(), Qt::white, nullptr,
                                  Qt::AlignLeft | Qt::AlignVCenter, layout::StatusRow(row));
  }
  AddRule(layout::RuleTops[2]);
  activityLabel_ = AddLabel("Label8", QStringLiteral("Unloading old Modules..."), Qt::black,
                            &LightGreen, Qt::AlignCenter, layout::Activity);
  AddRule(layout::RuleTops[3]);

  spinnerTimer_.setObjectName("Timer2");
  spinnerTimer_.setInterval(timing_.spinnerMs);
  installationTimer_.setObjectName("Timer1");
  // Single-shot, so the installation runs once per Load even though the slot also stops the timer.
  installationTimer_.setSingleShot(true);
  installationTimer_.setInterval(timing_.installationMs);
  connect(&spinnerTimer_, &QTimer::timeout, this,
          GuardedSlot("Form1::SpinnerTick", this, &Form1::SpinnerTick));
  connect(&installationTimer_, &QTimer::timeout, this,
          GuardedSlot("Form1::InstallationTick", this, &Form1::InstallationTick));
}

// Text is never read as markup; a label given no background paints none, so the form's dark green
// shows through it.
QLabel* Form1::AddLabel(const char* name, const QString& text, const QColor& foreground,
                        const QColor* background, Qt::Alignment alignment, const QRect& geometry) {
  auto* label = new QLabel(text, this);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(alignment);
  label->setGeometry(geometry);
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, foreground);
  if (background != nullptr) {
    colours.setColor(QPalette::Window, *background);
    label->setAutoFillBackground(true);
  }
  label->setPalette(colours);
  return label;
}

void Form1::AddRule(int y) {
  auto* rule = new QFrame(this);
  rule->setGeometry(layout::Rule(y));
  QPalette colours = rule->palette();
  colours.setColor(QPalette::Window, BrightGreen);
  rule->setPalette(colours);
  rule->setAutoFillBackground(true);
}

// Resetting the counter makes the spinner start again at '|'. Each status label says whether a
// staged file exists, and no timer starts when none does.
bool Form1::Load() {
  spinnerCounter_ = 0;
  const std::string staging = StagingFolderOf(programFolder_);
  bool anything = false;
  for (std::size_t i = 0; i < ComponentCount; ++i) {
    const bool staged = StagedFile(staging, Components()[i]).has_value();
    statusLabels_[i]->setText(staged ? QStringLiteral("new version")
                                     : QStringLiteral("nothing to update"));
    anything = anything || staged;
  }
  if (!anything) return false;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // Centres the window on the primary screen's free area; without a screen it stays where it
    // was.
    move(screen->availableGeometry().center() - rect().center());
  }
  spinnerTimer_.start();
  installationTimer_.start();
  return true;
}

void Form1::SpinnerTick() {
  // The counter runs 1 to 4: from 4 it becomes 5, which is above SpinnerSteps, and wraps back to 1
  // ('|').
  spinnerCounter_ = static_cast<std::int16_t>(spinnerCounter_ + 1);
  if (spinnerCounter_ > SpinnerSteps) spinnerCounter_ = 1;
  activityLabel_->setText(SpinnerText(SpinnerCharacters[spinnerCounter_ - 1]));
}

void Form1::InstallationTick() {
  // Stopping the spinner keeps a later tick from overwriting "Updating..."; the repaint draws that
  // text now, because the install below runs without returning to the event loop.
  spinnerTimer_.stop();
  installationTimer_.stop();
  activityLabel_->setText(QStringLiteral("Updating..."));
  activityLabel_->repaint();
  const InstallReport report = InstallStagedComponents(programFolder_);
  const std::vector<std::string> lines = OutcomeLines(report);
  std::string logFailure;
  // The log's failure reason goes into the message only when the log could not be written; an
  // empty reason tells the message the lines are in the log.
  const bool logged = WriteOutcomeLog(programFolder_, lines, logFailure);
  // The program must not come back looking updated when it is not.
  if (!AllInstalled(report)) {
    message_(QString::fromStdString(NotInstalledMessage(lines, logged ? "" : logFailure)));
  }
  // What stays staged (a component not installed) is removed by the program's start-up.
  static_cast<void>(RemoveStagingFolder(programFolder_));
  // A program that still holds its lock would refuse to start a second copy; when it does not
  // let go in time it is still running, and there is nothing to start.
  if (WaitForProgramToEnd(programFolder_, timing_.programEndWaitMs) &&
      !StartProgram(programFolder_))
    message_(QString::fromStdString(NotRestartedMessage(programFolder_)));
  // The flag is set before the signal so that an Exec started after the install still ends at
  // once.
  finished_ = true;
  emit finished();
}

int Form1::Run(const std::string& programFolder, Form1Timing timing) {
  // The form lives on the stack and is gone when Run returns; with nothing staged it is never
  // shown.
  Form1 form(programFolder, timing);
  if (!form.Load()) return 0;
  return form.Exec();
}

int Form1::Exec() {
  // A quit for the application's loop that comes before that loop runs is lost, so the wait
  // ends on the installation's end itself, also when it came first.
  ui::EventWait wait;
  // The signal is connected before the flag is checked, so a finish is caught either by the flag
  // or by the signal.
  wait.EndOn(this, &Form1::finished);
  if (finished_) wait.Done();
  show();
  static_cast<void>(wait.Run());
  return 0;
}

}  // namespace kestrelon::update
