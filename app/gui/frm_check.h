// frmCheck: the always-on-top drag-scan window. Files dropped on its picture are scanned one by
// one; findings show the virus dialog. It slides in from below the screen's bottom edge.
#ifndef KESTRELON_APP_GUI_FRM_CHECK_H
#define KESTRELON_APP_GUI_FRM_CHECK_H

#include <QLabel>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "app/core/scan_services.h"

namespace kestrelon::gui {

class frmCheck : public QWidget, public DragView {
  Q_OBJECT

 public:
  static constexpr char ReadyText[] = "Drag files to scan";
  // The start of the message that names what a drop could not scan, one warning a line.
  static constexpr char NotScannedMessage[] = "Not everything dropped was scanned:";
  static constexpr int WidthTwips = 1440;
  static constexpr int HeightTwips = 1605;

  // Opens a freshly loaded window, closing one that is open (unless it is scanning a drop).
  static frmCheck* ShowWindow();
  static frmCheck* Instance();

  ~frmCheck() override;

  // The event handlers; the control each one serves is named beside it.
  void OnFilesDropped(const QStringList& paths);  // Image1_OLEDragDrop: scans each file in order
  void OnSlideTick();                             // Timer1_Timer: the slide in from below

  bool Sliding() const { return slideTimer_.isActive(); }
  // The top of the full window (frame included) in twips, as the slide moves it.
  int TopTwips() const { return topTwips_; }

  // DragView.
  void SetLabel1(const std::string& text) override;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  frmCheck();
  // The full window's size, frame included, and the left edge that keeps it 50 twips from the
  // screen's right edge.
  QSize FullSizeTwips() const;
  int LeftTwips() const;
  void MoveToTwips(int leftTwips, int topTwips);
  // The window lets go of the drop view and its place as the open one: when it closes, or at the
  // latest when it goes.
  void Unload();

  QLabel* dropTarget_;  // Image1
  QLabel* statusLine_;  // Label1
  QTimer slideTimer_;   // Timer1
  DragView* previousView_ = nullptr;
  int leftTwips_ = 0;
  int topTwips_ = 0;
  int screenHeightTwips_ = 0;
  int screenRightTwips_ = 0;
  bool closeWhenIdle_ = false;
  bool unloaded_ = false;
};

}  // namespace kestrelon::gui

#endif
