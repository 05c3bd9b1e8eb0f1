// ReportHTML: the report viewer, four tabs over one HTML view showing the scan's reports.
// Only the local report files are shown, read through the reports folder's own descriptor (never
// through a link); links in them are not followed and nothing is fetched. A report that cannot
// be read is not shown as an empty page: the page says why.
#ifndef KESTRELON_APP_GUI_REPORT_HTML_H
#define KESTRELON_APP_GUI_REPORT_HTML_H

#include <QPointer>
#include <QTabBar>
#include <QTextBrowser>
#include <QWidget>

#include "app/core/reports.h"

namespace kestrelon::gui {

// The page of a report that cannot be read begins so; the reason and a full stop follow.
inline constexpr char ReportNotReadText[] = "The report could not be read: ";

// A text browser that loads nothing but local files.
class LocalTextBrowser : public QTextBrowser {
  Q_OBJECT

 public:
  using QTextBrowser::QTextBrowser;
  QVariant loadResource(int type, const QUrl& name) override;
};

class ReportHTML : public QWidget {
  Q_OBJECT

 public:
  // Shows the viewer: a new one opens REPORT.HTML, one still open is only brought forward.
  static ReportHTML* ShowViewer();

  // The open viewer, if any.
  static ReportHTML* Instance();

  explicit ReportHTML(QWidget* parent = nullptr);
  ~ReportHTML() override;

  // Selects tab index 0..3 and opens its report; any other index does nothing.
  void OpenTab(int index);

  // The file the view shows (or says it cannot read).
  QString ShownFile() const { return shownFile_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void FitToWindow();
  void OnTabSelected(int index);  // TabX_Click: the page of the tab selected, however selected
  void Open(HtmlReport report);

  QWidget* tabPanel_;             // TabX
  QTabBar* tabs_;                 // TabX's tabs
  LocalTextBrowser* reportView_;  // WebX
  QString shownFile_;
};

}  // namespace kestrelon::gui

#endif
