#include "report_html.h"

#include <QFrame>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/boundary_guard.h"
#include "ui/widgets/bring_forward.h"
#include "ui/widgets/single_window.h"
#include "ui/widgets/twips.h"

namespace kestrelon::gui {

namespace {

ui::SingleWindow<ReportHTML>& OpenViewer() {
  static ui::SingleWindow<ReportHTML> viewer;
  return viewer;
}

constexpr HtmlReport TabReports[] = {HtmlReport::Report, HtmlReport::Runpack, HtmlReport::Archpack,
                                     HtmlReport::Warnings};

}  // namespace

QVariant LocalTextBrowser::loadResource(int type, const QUrl& name) {
  if (!name.isLocalFile() && !name.isRelative()) return {};
  return QTextBrowser::loadResource(type, name);
}

ReportHTML* ReportHTML::Instance() { return OpenViewer().Get(); }

ReportHTML* ReportHTML::ShowViewer() {
  ReportHTML* viewer = Instance();
  if (!viewer) {
    viewer = new ReportHTML;
    if (QScreen* screen = viewer->screen()) {
      viewer->move(screen->availableGeometry().center() - viewer->rect().center());
    }
  }
  ui::BringForward(*viewer);
  return viewer;
}

ReportHTML::ReportHTML(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMaximizeButtonHint) {
  OpenViewer().Keep(this);
  setObjectName("ReportHTML");
  setWindowTitle("Kestrelon AntiVirus Scan Report Files");
  resize(ui::Px(9615), ui::Px(6855));

  tabPanel_ = new QWidget(this);
  tabPanel_->setObjectName("TabX");
  tabPanel_->setGeometry(ui::Px(120), ui::Px(120), ui::Px(9375), ui::Px(6615));
  auto* column = new QVBoxLayout(tabPanel_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  tabs_ = new QTabBar(tabPanel_);
  tabs_->setObjectName("TabXTabs");
  tabs_->setExpanding(false);
  for (const char* caption : {"Statistic", "Runtime Packed", "Archiv Packed", "Warnings"})
    tabs_->addTab(caption);
  column->addWidget(tabs_);
  auto* page = new QFrame(tabPanel_);
  page->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
  column->addWidget(page, 1);
  // The page follows the selected tab however it was selected (a click, the arrow keys, the
  // wheel); a click on the tab already selected opens its report again.
  connect(tabs_, &QTabBar::currentChanged, this,
          GuardedSlot("ReportHTML::OnTabSelected", this, &ReportHTML::OnTabSelected));
  connect(tabs_, &QTabBar::tabBarClicked, this,
          GuardedSlot<int>("ReportHTML::OnTabSelected", [this](int index) {
            if (index == tabs_->currentIndex()) OnTabSelected(index);
          }));

  reportView_ = new LocalTextBrowser(this);
  reportView_->setObjectName("WebX");
  reportView_->setOpenLinks(false);
  reportView_->setOpenExternalLinks(false);
  reportView_->setGeometry(ui::Px(240), ui::Px(480), ui::Px(9135), ui::Px(6135));
  reportView_->raise();
  Open(HtmlReport::Report);
}

ReportHTML::~ReportHTML() { OpenViewer().Release(this); }

void ReportHTML::closeEvent(QCloseEvent* event) {
  // A viewer asked for from now on is a fresh one, while Qt deletes this one.
  OpenViewer().Release(this);
  QWidget::closeEvent(event);
}

void ReportHTML::OpenTab(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(TabReports))) return;
  if (index == tabs_->currentIndex()) {
    OnTabSelected(index);
  } else {
    tabs_->setCurrentIndex(index);  // its page opens as the selection changes
  }
}

void ReportHTML::OnTabSelected(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(TabReports))) return;
  Open(TabReports[index]);
}

void ReportHTML::Open(HtmlReport report) {
  shownFile_ = QString::fromStdString(HtmlReportPath(report));
  std::string whyNot;
  if (const std::optional<std::string> bytes = ReadHtmlReport(report, whyNot)) {
    reportView_->setHtml(QString::fromUtf8(bytes->data(), static_cast<qsizetype>(bytes->size())));
  } else {
    reportView_->setPlainText(QString::fromStdString(ReportNotReadText + whyNot + "."));
  }
}

void ReportHTML::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitToWindow();
}

void ReportHTML::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  FitToWindow();  // a window manager's frame comes with a move, not with a resize
}

void ReportHTML::FitToWindow() {
  // The layout rule counts in twips and by the full window, frame included, like the window's
  // design: by the inner size it would leave a band below the tabs.
  const QSize full = frameGeometry().size();
  const int width = ui::Twips(full.width());
  const int height = ui::Twips(full.height());
  if (width <= 380 || height <= 800) return;
  const int tabWidth = width - 380;
  const int tabHeight = height - 800;
  tabPanel_->setGeometry(tabPanel_->x(), tabPanel_->y(), ui::Px(tabWidth), ui::Px(tabHeight));
  reportView_->setGeometry(tabPanel_->x() + ui::Px(80), reportView_->y(), ui::Px(tabWidth - 160),
                           ui::Px(tabHeight - 440));
}

}  // namespace kestrelon::gui
