#include "panel_cfg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <cstdlib>

#include "app/core/folder_listing.h"
#include "app/core/program_state.h"
#include "app/core/scan_services.h"
#include "app/core/settings_store.h"
#include "app/core/support_address.h"
#include "assistant.h"
#include "live_update_link.h"
#include "panel_cfg_layout.h"
#include "platform/boundary_guard.h"
#include "platform/program_files.h"
#include "ui/dirtree/dir_tree.h"
#include "ui/widgets/bring_forward.h"
#include "ui/widgets/caption_text.h"
#include "ui/widgets/shell_open.h"
#include "ui/widgets/twips.h"

namespace kestrelon::config {

namespace layout = panel_cfg_layout;

namespace {

PanelCfg* loadedPanel = nullptr;

const char* PanelStyle() {
  return R"(
    QLabel { color: #f0f6fa; font-family: "DejaVu Sans Condensed"; font-size: 11px;
             background: transparent; }
    QLabel[role="heading"] { color: #0acb33; font-weight: bold; }
    QLabel[role="inert"] { color: #7d91a6; }
    QLabel[role="button"] { font-size: 12px; font-weight: bold; }
    QLabel#Label4 { font-family: Arial, "DejaVu Sans"; font-size: 21px; }
    QWidget[role="page"] QLabel { color: #1b2838; }
    QWidget[role="page"] QLabel[role="heading"] { color: #06782a; font-size: 12px; }
    QWidget[role="page"] QLabel[role="link"] { color: #1565c0; font-weight: bold; }
    QWidget[role="page"] QLabel[role="link"]:disabled { color: #9aa8b6; }
    QWidget[role="page"] QLabel[role="inert"] { color: #7d91a6; }
    QGroupBox { background: white; border: 1px solid #c3cfdb; border-radius: 5px;
                margin-top: 15px; padding: 3px 4px 2px 4px; color: #1b2838;
                font-family: "DejaVu Sans Condensed"; font-size: 11px; font-weight: bold; }
    QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px;
                       padding: 0 3px; }
    QCheckBox, QRadioButton { color: #0e1621; font-family: "DejaVu Sans Condensed"; font-size: 11px;
                              font-weight: normal; spacing: 6px; }
    QCheckBox:disabled, QRadioButton:disabled { color: #9aa8b6; }
    QCheckBox#Check16, QCheckBox#Check20 { font-weight: bold; }
  )";
}

}  // namespace

PanelCfg* PanelCfg::Instance() { return loadedPanel; }

PanelCfg* PanelCfg::ShowPanel() {
  PanelCfg* panel = loadedPanel;
  if (!panel) {
    panel = new PanelCfg;
    if (QScreen* screen = panel->screen())
      panel->move(screen->availableGeometry().center() - panel->rect().center());
  }
  ui::BringForward(*panel);
  return panel;
}

PanelCfg::PanelCfg()
    : QWidget(nullptr,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      background_(":/pictures/panel_cfg.png") {
  loadedPanel = this;
  setObjectName("PanelCfg");
  setWindowTitle("Kestrelon AntiVirus Configuration");
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(ui::Px(WidthTwips), ui::Px(HeightTwips));
  setStyleSheet(PanelStyle());
  setMouseTracking(true);

  std::optional<StateImages> images = LoadCheckStateImages();
  if (!images) {
    ShowMessage("Error reading checkbox state bitmaps", "Error!");
    std::_Exit(EXIT_FAILURE);
  }
  BuildColumn();
  BuildBottomRow();
  BuildPages(*images);
  Load();
  SetFileTypeTreeCollector([this] { CollectFileTypeTree(); });
}

PanelCfg::~PanelCfg() {
  if (loadedPanel != this) return;
  loadedPanel = nullptr;
  SetFileTypeTreeCollector(nullptr);
}

void PanelCfg::Load() {
  // The option boxes are painted white by the style sheet; every page lies in the page area.
  const std::string* versions[] = {&State().interfaceVersionText, &State().engineVersionText,
                                   &State().patternVersionText};
  for (std::size_t i = 0; i < std::size(versions); ++i) {
    installedVersions_[i]->setText(QString::fromStdString(*versions[i]));
    aboutVersions_[i]->setText(QString::fromStdString(*versions[i]));
  }
  HideAllPages();
  SetAllOptions();
  fileTypes_->FillFileTypeTree(State().fileTypes);
  ShowPage(Page::Scan, StartPageTitle);
  update();
}

QWidget* PanelCfg::VisiblePage() const {
  for (const auto& [page, widget] : pages_)
    if (widget->isVisibleTo(this)) return widget;
  return nullptr;
}

void PanelCfg::HideAllPages() {
  for (const auto& [page, widget] : pages_) widget->hide();
}

void PanelCfg::ShowPage(Page page, const char* title) {
  HideAllPages();
  pages_.at(page)->show();
  titleLabel_->setText(ui::ShownCaption(title));
}

void PanelCfg::ClearLinkUnderline() {
  for (LinkLabel* link : hoverLinks_) link->SetUnderlined(false);
}

void PanelCfg::CollectFileTypeTree() { fileTypes_->CollectFileTypeTree(State().fileTypes); }

// Handlers.

bool PanelCfg::ServePendingEventsHere() {
  servingEvents_ = true;
  QCoreApplication::processEvents();
  servingEvents_ = false;
  return !closing_;
}

void PanelCfg::OnPageLinkClicked(const PageLink& link) {
  GetAllOptions();
  ShowPage(link.page, link.title);
  if (link.afterwards) (this->*link.afterwards)();
}

void PanelCfg::GreetOnAssistantPage() {
  if (!ServePendingEventsHere()) return;
  if (State().settings.AssistantManner == 2) SayRudeGreeting();
}

void PanelCfg::OnLiveUpdateClicked() {
  GetAllOptions();
  HideAllPages();
  ShowLiveUpdateWindow();
  close();
}

bool PanelCfg::SaveAndReport() {
  if (SaveSettings()) return true;
  ShowMessage("The settings could not be saved: " + std::string(files::SettingsFile) +
              " was not written and keeps its former settings.");
  return false;
}

void PanelCfg::OnSaveClicked() {
  GetAllOptions();
  if (SaveAndReport()) close();
}

void PanelCfg::OnCancelClicked() { close(); }

void PanelCfg::Init_Drive_Select() {
  setDrivePathLink_->setEnabled(false);
  folderPrompt_->setText(FolderPrompt);
  // The heading asks the user to wait while the drives are read.
  if (!ServePendingEventsHere()) return;
  folderTree_->GoList();
  folderHeading_->setText(FolderPrompt);
}

void PanelCfg::OnFolderClicked() {
  folderPrompt_->setText(folderTree_->Path());
  // Opening a folder visits each child to read it one level ahead; an unreadable child (a
  // folder such as /root, for an ordinary user) is no drive that is not ready. The folder that
  // was opened is tested once the visits are done.
  if (folderTree_->VisitingChild()) return;
  const bool ready = CanListFolder(folderTree_->PathBytes().toStdString());
  setDrivePathLink_->setEnabled(ready);
  if (!ready) SayDriveNotReady();
}

void PanelCfg::OnSetDrivePathClicked() {
  const std::string path = folderTree_->PathBytes().toStdString();
  // The stored field holds 255 bytes; a longer folder is refused rather than cut into another.
  if (!SetCustomScanFolder(path)) {
    ShowMessage("The path of this folder is longer than " + std::to_string(CustomScanFolderLength) +
                " characters. Please choose a folder with a shorter path.");
    return;
  }
  State().customScanPath = path;
  GetAllOptions();
  SaveAndReport();
  ShowPage(Page::Scan, StartPageTitle);
}

void PanelCfg::OnRudeMannerClicked() {
  if (State().panelOptionsReady) SayRudeModeWarning();
}

void PanelCfg::OnAllDrivesClicked() {
  State().customScanPath = "/";
  OnFolderChoiceChanged();
}

void PanelCfg::OnFolderChoiceChanged() {
  customFoldersLink_->setEnabled(customFoldersOption_->isChecked());
}

void PanelCfg::OnTypeChoiceChanged() {
  const bool custom = customTypesOption_->isChecked();
  customTypesLink_->setEnabled(custom);
  typesNote_->setText(custom ? "(User File types)" : "(KES default file types)");
}

void PanelCfg::OnScanReportsClicked() {
  for (QCheckBox* log : {logVirusesCheck_, logReadErrorsCheck_, logSuspiciousCheck_})
    log->setEnabled(scanReportsCheck_->isChecked());
}

void PanelCfg::OnSystemReportsClicked() {
  logUpdatesCheck_->setEnabled(systemReportsCheck_->isChecked());
}

void PanelCfg::OnUpxDecodeClicked() {
  for (QCheckBox* tool :
       {upxUnmanglerCheck_, upxDecryptorCheck_, upxDefakerCheck_, upxRecursiveCheck_})
    tool->setEnabled(upxDecodeCheck_->isChecked());
}

// Window events.

void PanelCfg::closeEvent(QCloseEvent* event) {
  closing_ = true;
  // From here on a save no longer reaches into this panel's tree.
  SetFileTypeTreeCollector(nullptr);
  event->accept();
}

void PanelCfg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, background_);
}

void PanelCfg::mouseMoveEvent(QMouseEvent* event) {
  // Over the form or one of the left boxes: no link is under the pointer any more.
  ClearLinkUnderline();
  QWidget::mouseMoveEvent(event);
}

}  // namespace kestrelon::config
