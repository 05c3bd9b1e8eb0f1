// PanelScan: the shaped scan window. It shows what a scan does (labels, meter, pictures, a
// radar sweep) and runs the scan inside its Start handler, serving events between files.
#ifndef KESTRELON_APP_GUI_PANEL_SCAN_H
#define KESTRELON_APP_GUI_PANEL_SCAN_H

#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>

#include "hot_label.h"
#include "meter/x_graph_meter.h"
#include "scan_services.h"

namespace kestrelon::gui {

class PanelScan : public QWidget, public ScanView {
  Q_OBJECT

 public:
  static constexpr int OpenHeightTwips = 5460;
  static constexpr int RolledHeightTwips = 210;
  static constexpr char IntroText[] =
      "Engine and Plugins ready. Press on 'Start Scan' to continue, or press on 'Stop Scan' to "
      "cancel a "
      "scan progress.";

  // Loads and shows a panel (modeless). While a drop on the drag-scan window is being scanned
  // the panel refuses to open: the message is shown and nullptr returned.
  static PanelScan* Load();

  // The panel that is loaded, if any.
  static PanelScan* Instance();

  ~PanelScan() override;

  void Scan_Intro();
  bool Running() const { return running_; }
  bool RolledUp() const { return rolledUp_; }

  // The event handlers, named after their controls.
  void Form_Activate();
  void Label4_Click();   // Start
  void Label23_Click();  // Stop
  void Label1_Click();   // Close
  void Label3_Click();   // roll-up
  void Timer1_Timer();   // sweep
  void Timer2_Timer();   // intro typewriter

  // Stops a running scan and closes the panel once the run has unwound (at once when idle).
  void StopAndClose();

  // The sweep's angle in degrees and the scan line's height in twips.
  int SweepAngle() const { return sweepAngle_; }
  int ScanLineTwips() const { return scanLineTwips_; }

  // ScanView.
  void SetLabel(PanelLabel label, const std::string& text) override;
  void SetPictureVisible(PanelPicture picture, bool visible) override;
  void SetMeterForeColor(uint32_t color) override;
  void UpdateMeter(int64_t value) override;

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  PanelScan();
  QLabel* AddLabel(const char* name, const QString& text, const QRect& place, const char* role);
  void AddTableRow(int column, int row, const char* captionName, const QString& caption,
                   const char* valueName);
  QLabel* AddPicture(const char* name, const char* picture);
  void RunScan();

  QImage background_;
  std::map<PanelLabel, QLabel*> labels_;
  std::map<PanelPicture, QLabel*> pictures_;
  HotLabel* Label1;
  HotLabel* Label3;
  HotLabel* Label4;
  HotLabel* Label23;
  QLabel* Label15;
  QLabel* Label24;
  QLabel* Label33;
  ui::XGraphMeter* Live1;
  QTimer Timer1;
  QTimer Timer2;
  ScanView* previousView_ = nullptr;

  int sweepAngle_ = 50;
  int scanLineTwips_ = 2240;
  bool rolledUp_ = false;
  bool scanning_ = false;
  bool blinkUpper_ = false;
  QString intro_;
  int introPosition_ = 0;
  bool running_ = false;
  bool closeWhenIdle_ = false;
};

}  // namespace kestrelon::gui

#endif
