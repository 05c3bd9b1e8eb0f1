// Update's one window: shows what is staged, spins while the program ends, then installs.
#ifndef KESTRELON_UPDATE_FORM1_H
#define KESTRELON_UPDATE_FORM1_H

#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;

namespace kestrelon::update {

// The window's clocks; `update` runs with these, tests with shorter ones.
struct Form1Timing {
  int spinnerMs = 150;           // Timer2
  int installationMs = 8000;     // Timer1, once: the program's time to end
  int programEndWaitMs = 10000;  // bound on the wait for the program's single-instance lock
};

// Shows the user a message and returns once it was seen; by default a modal message box.
using MessageSink = std::function<void(const QString& text)>;

class Form1 : public QWidget {
  Q_OBJECT

 public:
  static constexpr char MessageTitle[] = "Kestrelon Update Manager";

  // programFolder ends with "/".
  explicit Form1(std::string programFolder, Form1Timing timing = {}, MessageSink message = {},
                 QWidget* parent = nullptr);

  // The load event: fills the status labels and starts both timers. False when nothing is
  // staged: then Update ends at once and the window is never shown.
  bool Load();

  // Timer2: one step of the spinner in Label8.
  void SpinnerTick();

  // Timer1: installs, writes one line per component to the update log and, when any was not
  // installed, tells the user so; then clears the staging folder, starts the program again
  // and ends Update.
  void InstallationTick();

  // Update's whole run: the load event and, when anything is staged, the window until the
  // installation has finished. Returns the exit code.
  static int Run(const std::string& programFolder, Form1Timing timing = {});

  // Shows the loaded window and serves events until the installation has finished (at once
  // when it has finished already). Returns the exit code.
  int Exec();

 signals:
  void finished();

 private:
  QLabel* AddLabel(const char* name, const QString& text, const QColor& foreground,
                   const QColor* background, Qt::Alignment alignment, const QRect& geometry);
  void AddRule(int y);

  std::string programFolder_;
  Form1Timing timing_;
  MessageSink message_;
  std::array<QLabel*, 3> statusLabels_{};  // Label5, Label6, Label7
  QLabel* activityLabel_ = nullptr;        // Label8
  QTimer installationTimer_{this};         // Timer1
  QTimer spinnerTimer_{this};              // Timer2
  std::int16_t spinnerCounter_ = 0;
  bool finished_ = false;
};

}  // namespace kestrelon::update

#endif
