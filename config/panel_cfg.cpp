#include "panel_cfg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <algorithm>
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
#include "platform/scoped_value.h"
#include "ui/dirtree/dir_tree.h"
#include "ui/widgets/bring_forward.h"
#include "ui/widgets/caption_text.h"
#include "ui/widgets/fixed_tool_window.h"
#include "ui/widgets/shell_open.h"
#include "ui/widgets/single_window.h"
#include "ui/widgets/twips.h"

namespace kestrelon::config {

namespace layout = panel_cfg_layout;

namespace {

ui::SingleWindow<PanelCfg>& LoadedPanel() {
  static ui::SingleWindow<PanelCfg> panel;
  return panel;
}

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

// The control of `page` that Tab would reach first: one that takes the focus from the keys, is
// shown and enabled. Of a set of exclusive options only the chosen one counts, as with Tab.
QWidget* FirstControl(QWidget& page) {
  for (QWidget* w = page.nextInFocusChain(); w && w != &page; w = w->nextInFocusChain()) {
    if (!page.isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus)) continue;
    if (!w->isVisibleTo(&page) || !w->isEnabled()) continue;
    if (auto* option = qobject_cast<QRadioButton*>(w);
        option && option->autoExclusive() && !option->isChecked()) {
      const auto siblings =
          option->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
      if (std::any_of(siblings.begin(), siblings.end(),
                      [](const QRadioButton* other) { return other->isChecked(); }))
        continue;
    }
    return w;
  }
  return nullptr;
}

}  // namespace

PanelCfg* PanelCfg::Instance() { return LoadedPanel().Get(); }

PanelCfg* PanelCfg::ShowPanel() {
  PanelCfg* panel = Instance();
  if (!panel) {
    panel = new PanelCfg;
    if (QScreen* screen = panel->screen())
      panel->move(screen->availableGeometry().center() - panel->rect().center());
  }
  ui::BringForward(*panel);
  return panel;
}

PanelCfg::PanelCfg()
    : QWidget(nullptr, ui::FixedToolWindow), background_(":/pictures/panel_cfg.png") {
  LoadedPanel().Keep(this);
  setObjectName("PanelCfg");
  setWindowTitle("Kestrelon AntiVirus Configuration");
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

PanelCfg::~PanelCfg() { Unload(); }

void PanelCfg::Unload() {
  if (closing_) return;
  closing_ = true;
  // From here on a save no longer reaches into this panel's tree, and the next show loads a
  // fresh panel while Qt deletes this one.
  SetFileTypeTreeCollector(nullptr);
  LoadedPanel().Release(this);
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
  // Keys go to the control that has the focus, hidden or not: one on a page put away must lose
  // it, or an arrow key would change an option the user no longer sees.
  QWidget* focused = focusWidget();
  for (const auto& [page, widget] : pages_) {
    if (focused && widget->isAncestorOf(focused)) focused->clearFocus();
    widget->hide();
  }
}

void PanelCfg::ShowPage(Page page, const char* title) {
  HideAllPages();
  QWidget* shown = pages_.at(page);
  shown->show();
  titleLabel_->setText(ui::ShownCaption(title));
  // Keys act on the page in view: its first control takes them.
  if (QWidget* first = FirstControl(*shown)) first->setFocus(Qt::OtherFocusReason);
}

void PanelCfg::ClearLinkUnderline() {
  for (LinkLabel* link : hoverLinks_) link->SetUnderlined(false);
}

void PanelCfg::CollectFileTypeTree() { fileTypes_->CollectFileTypeTree(State().fileTypes); }

// Handlers.

bool PanelCfg::ServePendingEventsHere() {
  const ui::HandlerScope handler(*this);
  const ScopedValue serving(servingEvents_, true);
  QCoreApplication::processEvents();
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
  Unload();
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
