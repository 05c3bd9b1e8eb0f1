// PanelScan: the shaped scan window. It shows what a scan does (labels, meter, pictures, a
// radar sweep) and runs the scan inside its Start handler, serving events between files.
#ifndef KESTRELON_APP_GUI_PANEL_SCAN_H
#define KESTRELON_APP_GUI_PANEL_SCAN_H

#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <string>

#include "app/core/scan_services.h"
#include "ui/meter/x_graph_meter.h"
#include "ui/widgets/hot_label.h"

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

  // The event handlers; the control each one serves is named beside it.
  void OnActivated();      // Form_Activate: the zoom sound when one is due
  void OnStartClicked();   // Label4_Click
  void OnStopClicked();    // Label23_Click
  void OnCloseClicked();   // Label1_Click
  void OnRollUpClicked();  // Label3_Click
  void OnSweepTick();      // Timer1_Timer: the radar sweep and the scan line
  void OnIntroTick();      // Timer2_Timer: the intro text, one character a tick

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
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  PanelScan();
  // The constructor's parts: the controls and their places, the counter table, the controls
  // the scan writes, the handlers, and the form's load event.
  void BuildLayout();
  void BuildCounterTable();
  void FindWrittenControls();
  void ConnectHandlers();
  void OnLoad();  // Form_Load
  // The panel lets go of the scan's view, the open-panel flag and its place as the loaded panel:
  // when it closes, or at the latest when it goes.
  void Unload();
  enum class TextFit { Elide, Wrap };
  QLabel* AddLabel(const char* name, const QString& text, const QRect& place, const char* role,
                   TextFit fit = TextFit::Elide);
  void AddTableRow(int column, int row, const char* captionName, const QString& caption,
                   const char* valueName);
  QLabel* AddPicture(const char* name, const char* picture);
  void RunScan();
  void ShowWrittenLabels();

  QImage background_;
  // The labels the scan writes, with the newest text of each. The scan sets several a file,
  // thousands a second, and a person sees only what a repaint shows; so a label takes its
  // newest text when the panel repaints (and when a run ends), not once a file.
  struct WrittenLabel {
    QLabel* widget = nullptr;
    std::string text;
    bool changed = false;
  };
  std::array<WrittenLabel, std::size(PanelLabelControls)> labels_;
  bool repaintAsked_ = false;
  std::map<PanelPicture, QLabel*> pictures_;
  ui::HotLabel* closeButton_;   // Label1
  ui::HotLabel* rollUpButton_;  // Label3
  ui::HotLabel* startButton_;   // Label4
  ui::HotLabel* stopButton_;    // Label23
  QLabel* stateLine_;           // Label15
  QLabel* scanTypeLine_;        // Label24
  QLabel* introLine_;           // Label33
  ui::XGraphMeter* meter_;      // Live1
  QTimer sweepTimer_;           // Timer1
  QTimer introTimer_;           // Timer2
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
  bool unloaded_ = false;
};

}  // namespace kestrelon::gui

#endif
