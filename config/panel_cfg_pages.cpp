// The configuration panel's controls: the left column of links, the bottom row and the eleven
// pages, with the captions as they are designed.
#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <string>
#include <tuple>

#include "app/core/program_state.h"
#include "app/core/support_address.h"
#include "live_update_link.h"
#include "panel_cfg.h"
#include "panel_cfg_layout.h"
#include "thread_scale.h"
#include "ui/dirtree/dir_tree.h"
#include "ui/widgets/caption_text.h"
#include "ui/widgets/shell_open.h"

namespace kestrelon::config {

namespace layout = panel_cfg_layout;

namespace {

// Plain text format keeps a caption from being read as rich text, so a "<" in it shows as written.
// A non-null role becomes the dynamic "role" property, which style sheets can select on; null
// leaves it unset.
QLabel* Text(QWidget* parent, const char* name, const QString& text, const char* role = nullptr) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  if (role) label->setProperty("role", role);
  return label;
}

// The picture comes from the Qt resource folder ":/pictures/"; if that resource is absent, the
// pixmap is null and the label shows nothing.
QLabel* Picture(QWidget* parent, const char* name, const char* picture) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setPixmap(QPixmap(QString(":/pictures/") + picture));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// The fixed-drive list, for the folder tree.
std::shared_ptr<ui::DriveSource> FixedDrivesSource() {
  // The source gets a function rather than a ready list, so the roots are read from the program
  // state each time the source calls it. QFile::decodeName turns each 8-bit name into a QString.
  return std::make_shared<ui::StorageDriveSource>([] {
    std::vector<QString> roots;
    for (const std::string& root : State().fixedDrives.roots)
      roots.push_back(QFile::decodeName(QByteArray::fromStdString(root)));
    return roots;
  });
}

// The rows of a page or of an option box.
QVBoxLayout* Rows(QWidget* holder) { return static_cast<QVBoxLayout*>(holder->layout()); }

// One page of the scan-thread slider.
constexpr int ThreadSliderPageStep = 64;

// Inert text that lets the pointer through to the form, so the hover underline clears over it.
void Passive(QLabel* label) { label->setAttribute(Qt::WA_TransparentForMouseEvents); }

}  // namespace

// Built once, on first call, as a function-local static, and shared by every panel. Each entry's
// link is a pointer to a PanelCfg member that BuildColumn fills; a null pointer keeps that caption
// as inert text. Box order sets the frame numbers and the entry order sets the rows.
const std::vector<PanelCfg::ColumnBox>& PanelCfg::Column() {
  static const std::vector<ColumnBox> boxes = {
      {"Scan System",
       {{&PanelCfg::scanPageLink_, "Label19", "Drives and File Types"},
        {&PanelCfg::enginePageLink_, "Label20", "Scan Engine Settings"},
        {nullptr, "Label21", "Custom Profile Settings"},
        {&PanelCfg::upxPageLink_, "Label22", "KES Decrunch Plugins"},
        {&PanelCfg::logfilesPageLink_, "Label15", "Activity Log Files"}}},
      {"Look and Feel",
       {{nullptr, "Label24", "Startup Settings"},
        {&PanelCfg::soundPageLink_, "Label13", "Sound && Voice Settings"},
        {&PanelCfg::assistantPageLink_, "Label11", "Live Assistant Settings"},
        {nullptr, "Label18", "Language Settings"}}},
      {"Internet",
       {{&PanelCfg::liveUpdateLink_, "Label6", "Kestrelon Live Update"},
        {&PanelCfg::webPageLink_, "Label7", "Website && Help Forum"}}},
      {"Informations",
       {{nullptr, "Label26", "Virus Informations"},
        {&PanelCfg::aboutPageLink_, "Label25", "About and Version Info"}}},
  };
  return boxes;
}

// Pairs each link member with the page it opens, a caption and an optional member function. Both
// are handed on to OnPageLinkClicked when the link is clicked. The custom-folder and custom-type
// links are made by BuildScanPage, not BuildColumn. The live update link is absent here;
// BuildBottomRow connects it.
const std::vector<PanelCfg::PageLink>& PanelCfg::PageLinks() {
  static const std::vector<PageLink> links = {
      {&PanelCfg::scanPageLink_, Page::Scan, "Drives and File Types", nullptr},
      {&PanelCfg::customFoldersLink_, Page::Drives, "KES Custom Scan Path",
       &PanelCfg::Init_Drive_Select},
      {&PanelCfg::customTypesLink_, Page::Types, "Custom Scan File Types", nullptr},
      {&PanelCfg::enginePageLink_, Page::Engine, "Scan Engine Settings", nullptr},
      {&PanelCfg::upxPageLink_, Page::Upx, "KES Decrunch: UPX", nullptr},
      {&PanelCfg::logfilesPageLink_, Page::Logfiles, "Activity Log Files", nullptr},
      {&PanelCfg::soundPageLink_, Page::Sound, "Sound && Voice Settings", nullptr},
      {&PanelCfg::assistantPageLink_, Page::Assi, "Live Assistant Settings",
       &PanelCfg::GreetOnAssistantPage},
      {&PanelCfg::webPageLink_, Page::Web, "Website && Help Forum", nullptr},
      {&PanelCfg::aboutPageLink_, Page::About, "About and Version Info", nullptr},
  };
  return links;
}

// Hover links sit directly on the panel at a fixed rectangle, outside any layout. Each is kept in
// hoverLinks_. On hover, ClearLinkUnderline runs before this link is underlined, so the underline
// moves from link to link.
LinkLabel* PanelCfg::AddHoverLink(const char* name, const char* caption, const QRect& place) {
  auto* link = new LinkLabel(name, ui::ShownCaption(caption), this);
  link->setGeometry(place);
  hoverLinks_.push_back(link);
  connect(link, &LinkLabel::hovered, this, GuardedSlot("PanelCfg: link hovered", [this, link] {
            ClearLinkUnderline();
            link->SetUnderlined(true);
          }));
  return link;
}

// In-page links get no geometry and are not put in hoverLinks_; callers place them in a layout.
// The "link" role lets them be styled apart from the column links.
LinkLabel* PanelCfg::AddLink(QWidget* parent, const char* name, const char* caption) {
  auto* link = new LinkLabel(name, ui::ShownCaption(caption), parent);
  link->setProperty("role", "link");
  return link;
}

// Headings and entries are placed by box index and by a row counter that restarts for each box.
// The first box's five entries therefore take rows 0 to 4.
void PanelCfg::BuildColumn() {
  const auto& boxes = Column();
  for (std::size_t b = 0; b < boxes.size(); ++b) {
    const int box = static_cast<int>(b);
    QLabel* heading = Text(this, boxes[b].heading, boxes[b].heading, "heading");
    // This replaces the name Text gave the heading, numbering the frames "Frame1" to "Frame4" in
    // box order.
    heading->setObjectName(QString("Frame%1").arg(b + 1));
    heading->setGeometry(layout::ColumnHeading(box));
    Passive(heading);
    int row = 0;
    for (const ColumnEntry& entry : boxes[b].entries) {
      const QRect place = layout::ColumnEntry(box, row++);
      if (entry.link) {
        // Stores the new link in the member named by the table, which ConnectPageLinks and
        // BuildBottomRow later read.
        this->*entry.link = AddHoverLink(entry.name, entry.caption, place);
        continue;
      }
      QLabel* inert = Text(this, entry.name, ui::ShownCaption(entry.caption), "inert");
      inert->setGeometry(place);
      Passive(inert);
    }
  }

  // The title starts as StartPageTitle. It is made passive like the column text, so the pointer
  // passes through it to the panel.
  titleLabel_ = Text(this, "Label4", ui::ShownCaption(StartPageTitle), nullptr);
  titleLabel_->setGeometry(layout::Title);
  titleLabel_->setAlignment(Qt::AlignCenter);
  Passive(titleLabel_);
}

// Three hover links are styled as buttons through the "button" role and centred text. This must
// run after BuildColumn, because liveUpdateLink_ is only set there.
void PanelCfg::BuildBottomRow() {
  const struct {
    LinkLabel* PanelCfg::*button;
    const char* name;
    const char* caption;
    QRect place;
  } buttons[] = {
      {&PanelCfg::defaultButton_, "Label3", "Default Settings", layout::DefaultButton},
      {&PanelCfg::cancelButton_, "Label2", "Cancel Settings", layout::CancelButton},
      {&PanelCfg::saveButton_, "Label1", "Save Settings", layout::SaveButton},
  };
  for (const auto& button : buttons) {
    LinkLabel* link = AddHoverLink(button.name, button.caption, button.place);
    link->setProperty("role", "button");
    link->setAlignment(Qt::AlignCenter);
    this->*button.button = link;
  }
  // "Default Settings" has no click action.
  On(cancelButton_, &LinkLabel::clicked, "Cancel Settings", &PanelCfg::OnCancelClicked);
  On(saveButton_, &LinkLabel::clicked, "Save Settings", &PanelCfg::OnSaveClicked);
  On(liveUpdateLink_, &LinkLabel::clicked, "Kestrelon Live Update", &PanelCfg::OnLiveUpdateClicked);
}

// Every page is a child of the panel placed at the same layout::Page rectangle, so the pages
// overlap. Each gets a vertical layout, which Rows() relies on. The widget is recorded in pages_
// under its key.
QWidget* PanelCfg::AddPage(Page page, const char* name) {
  auto* widget = new QWidget(this);
  widget->setObjectName(name);
  widget->setProperty("role", "page");
  widget->setGeometry(layout::Page);
  auto* rows = new QVBoxLayout(widget);
  rows->setContentsMargins(layout::PageMargins);
  rows->setSpacing(layout::PageSpacing);
  pages_[page] = widget;
  return widget;
}

// The group box is created without a parent; addWidget reparents it to the page. Its own vertical
// layout lets Rows(box) be used on it.
QGroupBox* PanelCfg::AddBox(QBoxLayout* rows, const char* title) {
  auto* box = new QGroupBox(title);
  auto* boxRows = new QVBoxLayout(box);
  boxRows->setContentsMargins(layout::OptionBoxMargins);
  boxRows->setSpacing(layout::OptionBoxSpacing);
  rows->addWidget(box);
  return box;
}

// Walks the whole CheckBoxes() table on each call and keeps only the rows for this place. The
// table's order therefore sets the order within each group, and a place with no rows adds nothing.
// Each check box member is set only here, so handlers on such a member must be connected after
// this call.
void PanelCfg::AddChecks(QBoxLayout* rows, CheckPlace place) {
  for (const CheckBoxRow& row : CheckBoxes()) {
    if (row.place != place) continue;
    auto* check = new QCheckBox(row.caption);
    check->setObjectName(row.name);
    if (row.indented) {
      // Under the box that switches it.
      auto* line = new QHBoxLayout;
      line->addSpacing(layout::CheckIndent);
      line->addWidget(check);
      rows->addLayout(line);
    } else {
      rows->addWidget(check);
    }
    this->*row.box = check;
  }
}

// Radio buttons that end up with the same parent widget are auto-exclusive. The options inside one
// group box therefore exclude each other but not those in other boxes.
QRadioButton* PanelCfg::AddOption(QBoxLayout* rows, const char* name, const char* caption) {
  auto* option = new QRadioButton(caption);
  option->setObjectName(name);
  rows->addWidget(option);
  return option;
}

// The radio button, the link and a stretch share one line. This keeps the link OptionLinkGap after
// the caption rather than at the box's far edge. Callers unpack the pair with std::tie.
std::pair<QRadioButton*, LinkLabel*> PanelCfg::AddOptionWithLink(QGroupBox* box, const char* option,
                                                                 const char* caption,
                                                                 const char* link,
                                                                 const char* linkCaption) {
  auto* line = new QHBoxLayout;
  line->setSpacing(layout::OptionLinkGap);
  // Once the line is in the box's layout, widgets added to it are reparented to the box. This
  // keeps the radio button a sibling of the box's other options for exclusivity.
  Rows(box)->addLayout(line);
  QRadioButton* choice = AddOption(line, option, caption);
  LinkLabel* pageLink = AddLink(box, link, linkCaption);
  line->addWidget(pageLink);
  line->addStretch();
  // The link opens its page only once its option is chosen.
  pageLink->setEnabled(false);
  return {choice, pageLink};
}

// The images are moved into the types page, so they cannot be used after that call.
// ConnectPageLinks comes last because it reads link members set by BuildColumn and BuildScanPage.
void PanelCfg::BuildPages(StateImages images) {
  BuildScanPage();
  BuildDrivesPage();
  BuildTypesPage(std::move(images));
  BuildEnginePage();
  BuildUpxPage();
  BuildLogfilesPage();
  BuildSoundPage();
  BuildAssistantPage();
  BuildWebPage();
  BuildAboutPage();
  BuildUpdatePage();
  ConnectPageLinks();
}

// Defaults are set here: all fixed drives and repair start checked, while neither type option is
// checked. Both type options share one handler; the two folder options use different ones.
void PanelCfg::BuildScanPage() {
  QVBoxLayout* rows = Rows(AddPage(Page::Scan, "PrefsScan"));
  QGroupBox* drives = AddBox(rows, "Which drives and folders to scan for viruses");
  allDrivesOption_ =
      AddOption(Rows(drives), "Option1", "Automatically all fixed hard disks (recommended)");
  allDrivesOption_->setChecked(true);
  std::tie(customFoldersOption_, customFoldersLink_) = AddOptionWithLink(
      drives, "Option8", "Scan files using custom folders", "Label17", "Custom Folders...");
  // The drive check boxes follow the two options inside the same box.
  AddChecks(Rows(drives), CheckPlace::Drives);

  QGroupBox* types = AddBox(rows, "Which file types to scan for viruses");
  allTypesOption_ = AddOption(Rows(types), "Option2", "Comprehensive file scanning (recommended)");
  std::tie(customTypesOption_, customTypesLink_) = AddOptionWithLink(
      types, "Option3", "Scan files using custom types", "Label8", "Custom Types...");
  // The note starts empty and is indented by TypesNoteIndent on its left.
  typesNote_ = Text(types, "Label34", "");
  typesNote_->setContentsMargins(layout::TypesNoteIndent, 0, 0, 0);
  Rows(types)->addWidget(typesNote_);

  QGroupBox* respond = AddBox(rows, "How to respond when a virus is found");
  repairOption_ =
      AddOption(Rows(respond), "Option4", "Automatically repair the infected file (recommended)");
  repairOption_->setChecked(true);
  // The four response options are siblings in one box, so checking any of them clears the one
  // checked before.
  repairOrQuarantineOption_ =
      AddOption(Rows(respond), "Option6", "Try to repair then quarantine if unsuccessful");
  quarantineOption_ =
      AddOption(Rows(respond), "Option7", "Move the infected file to quarantine folder");
  askOption_ = AddOption(Rows(respond), "Option5", "Ask me what to do");
  rows->addStretch();

  On(allDrivesOption_, &QRadioButton::clicked, "Option1", &PanelCfg::OnAllDrivesClicked);
  On(customFoldersOption_, &QRadioButton::clicked, "Option8", &PanelCfg::OnFolderChoiceChanged);
  On(allTypesOption_, &QRadioButton::clicked, "Option2", &PanelCfg::OnTypeChoiceChanged);
  On(customTypesOption_, &QRadioButton::clicked, "Option3", &PanelCfg::OnTypeChoiceChanged);
}

// The heading starts with a wait message. The tree gets stretch factor 1, so it takes all the
// height left by the heading, the prompt and the link.
void PanelCfg::BuildDrivesPage() {
  QWidget* page = AddPage(Page::Drives, "PrefsDrives");
  QVBoxLayout* rows = Rows(page);
  folderHeading_ = Text(page, "Label16", "PLEASE WAIT - getting drives information", "heading");
  rows->addWidget(folderHeading_);
  folderTree_ = new ui::DirTree(page, FixedDrivesSource());
  folderTree_->setObjectName("DirTree1");
  rows->addWidget(folderTree_, 1);
  folderPrompt_ = Text(page, "Label12", FolderPrompt);
  folderPrompt_->setWordWrap(true);
  rows->addWidget(folderPrompt_);
  setDrivePathLink_ = AddLink(page, "Label14", "Set Drive && Path");
  rows->addWidget(setDrivePathLink_);
  On(folderTree_, &ui::DirTree::Click, "DirTree1", &PanelCfg::OnFolderClicked);
  On(setDrivePathLink_, &LinkLabel::clicked, "Set Drive && Path", &PanelCfg::OnSetDrivePathClicked);
}

// The QTreeWidget is owned by the page through Qt parenting. fileTypes_ owns only the FileTypeTree
// that works on it, together with the moved state images.
void PanelCfg::BuildTypesPage(StateImages images) {
  QWidget* page = AddPage(Page::Types, "PrefsTypes");
  QVBoxLayout* rows = Rows(page);
  rows->addWidget(Text(page, "", "Customize Scan File Types - Visual Watch", "heading"));
  auto* tree = new QTreeWidget(page);
  tree->setObjectName("TreeView1");
  rows->addWidget(tree, 1);
  fileTypes_ = std::make_unique<FileTypeTree>(tree, std::move(images));
}

// The slider and the ThreadScale get the same minimum and maximum, so the scale's marks line up
// with slider positions. PageUp, PageDown or a click on the groove moves the slider by 64, e.g.
// from 256 to 320. The memory and reset captions are fixed text.
void PanelCfg::BuildEnginePage() {
  QVBoxLayout* rows = Rows(AddPage(Page::Engine, "PrefsEngine"));
  QGroupBox* memory = AddBox(rows, "Memory and Multithread Settings");
  Rows(memory)->addWidget(Text(memory, "", "Multitasking Scan Threads (256 recommended)"));
  threadSlider_ = new QSlider(Qt::Horizontal, memory);
  threadSlider_->setObjectName("Slider1");
  threadSlider_->setRange(MinScanThreads, MaxScanThreads);
  threadSlider_->setValue(DefaultScanThreads);
  threadSlider_->setPageStep(ThreadSliderPageStep);
  Rows(memory)->addWidget(threadSlider_);
  Rows(memory)->addWidget(new ThreadScale(MinScanThreads, MaxScanThreads, memory));
  Rows(memory)->addSpacing(layout::RowGroupGap);
  Rows(memory)->addWidget(Text(memory, "Label31", "Required Memory: 20 MB"));
  Rows(memory)->addWidget(Text(memory, "Label32", "Reset Defaults", "inert"));
  rows->addStretch();
}

void PanelCfg::BuildUpxPage() {
  QVBoxLayout* rows = Rows(AddPage(Page::Upx, "PrefsUPX"));
  // Each box is filled from its own check-box place in the table.
  AddChecks(Rows(AddBox(rows, "KES UPX Plugin Settings")), CheckPlace::UpxPlugin);
  AddChecks(Rows(AddBox(rows, "KES ZIP/RAR Plugin Settings")), CheckPlace::ZipPlugin);
  rows->addStretch();
  // Only the first box switches the others; clicks on them do nothing more.
  On(upxDecodeCheck_, &QCheckBox::clicked, "CheckUPX", &PanelCfg::OnUpxDecodeClicked);
}

// The "View" captions are inert labels with no click handler. Only the two checks that switch
// their group get handlers.
void PanelCfg::BuildLogfilesPage() {
  QVBoxLayout* rows = Rows(AddPage(Page::Logfiles, "PrefsLogfiles"));
  QGroupBox* scan = AddBox(rows, "Scan Report Files");
  AddChecks(Rows(scan), CheckPlace::ScanReports);
  Rows(scan)->addWidget(Text(scan, "Label84", "View Report Files", "inert"));
  QGroupBox* system = AddBox(rows, "System Report Files");
  AddChecks(Rows(system), CheckPlace::SystemReports);
  Rows(system)->addWidget(Text(system, "Label85", "View System Log", "inert"));
  rows->addStretch();
  On(scanReportsCheck_, &QCheckBox::clicked, "Check16", &PanelCfg::OnScanReportsClicked);
  On(systemReportsCheck_, &QCheckBox::clicked, "Check20", &PanelCfg::OnSystemReportsClicked);
}

// This page holds only check boxes, and none of them gets a handler here.
void PanelCfg::BuildSoundPage() {
  QVBoxLayout* rows = Rows(AddPage(Page::Sound, "PrefsSound"));
  AddChecks(Rows(AddBox(rows, "Voice Settings")), CheckPlace::Voice);
  AddChecks(Rows(AddBox(rows, "Sound and Effect Settings")), CheckPlace::Effects);
  rows->addStretch();
}

// The two pictures sit side by side above the manners. Polite is checked by default, and only the
// rude option gets a handler.
void PanelCfg::BuildAssistantPage() {
  QVBoxLayout* rows = Rows(AddPage(Page::Assi, "PrefsAssi"));
  QGroupBox* assistant = AddBox(rows, "Configure your personal live Assistant");
  auto* pictures = new QHBoxLayout;
  pictures->addWidget(Picture(assistant, "Image3", "assistant_calm.png"));
  pictures->addWidget(Picture(assistant, "Image4", "assistant.png"));
  Rows(assistant)->addLayout(pictures);
  politeOption_ = AddOption(Rows(assistant), "Option9", "act polite (recommended)");
  politeOption_->setChecked(true);
  friendlyOption_ = AddOption(Rows(assistant), "Option10", "act very very friendly");
  rudeOption_ = AddOption(Rows(assistant), "Option11", "act rude (oh yeah?)");
  Rows(assistant)->addSpacing(layout::RowGroupGap);
  AddChecks(Rows(assistant), CheckPlace::Assistant);
  rows->addStretch();
  On(rudeOption_, &QRadioButton::clicked, "Option11", &PanelCfg::OnRudeMannerClicked);
}

// Each site gets a box holding a picture and a "Start Browser" link. That link opens the support
// address plus the site's path in a maximized browser window.
void PanelCfg::BuildWebPage() {
  QVBoxLayout* rows = Rows(AddPage(Page::Web, "PrefsWeb"));
  const struct {
    LinkLabel* PanelCfg::*link;
    const char* title;
    const char* picture;
    const char* name;
    const char* address;
  } sites[] = {{&PanelCfg::homepageLink_, "Kestrelon AntiVirus Homepage", "web_home.png", "Label44",
                "/visit.php"},
               {&PanelCfg::forumLink_, "Kestrelon AntiVirus Support Forum", "web_forum.png",
                "Label45", "/forum.php"}};
  for (const auto& site : sites) {
    QGroupBox* box = AddBox(rows, site.title);
    auto* line = new QHBoxLayout;
    line->addWidget(Picture(box, "", site.picture));
    LinkLabel* link = AddLink(box, site.name, "Start Browser");
    this->*site.link = link;
    line->addWidget(link);
    line->addStretch();
    Rows(box)->addLayout(line);
    // The address is built when the page is built and captured by value. The sites array and the
    // loop reference die when this function returns, long before any click.
    const std::string address = SupportBaseUrl() + site.address;
    connect(link, &LinkLabel::clicked, this, PanelSlot(site.name, [address] {
              ui::ShellOpen(QString::fromStdString(address), ui::ShowMaximized);
            }));
  }
  rows->addStretch();
}

// The captions are right-aligned in column 0, and the stretch on column 1 gives all spare width to
// the values. aboutVersions_ rows 0 to 2 follow the order program, engine, pattern and start
// empty.
void PanelCfg::BuildAboutPage() {
  QVBoxLayout* rows = Rows(AddPage(Page::About, "PrefsAbout"));
  QGroupBox* about = AddBox(rows, "About Kestrelon AntiVirus");
  Rows(about)->addWidget(Picture(about, "Image5", "about.png"));
  QGroupBox* versions = AddBox(rows, "Kestrelon AntiVirus Version Info");
  // Captions end where the values' column begins, one clear gap before it, whatever their
  // lengths.
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(layout::CaptionValueGap);
  const std::pair<const char*, const char*> lines[] = {{"Program Version:", "Label51"},
                                                       {"Engine Version:", "Label52"},
                                                       {"Pattern Version:", "Label53"}};
  for (int row = 0; row < 3; ++row) {
    QLabel* caption = Text(versions, "", lines[row].first);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(caption, row, 0);
    aboutVersions_[row] = Text(versions, lines[row].second, "");
    grid->addWidget(aboutVersions_[row], row, 1);
  }
  grid->setColumnStretch(1, 1);
  Rows(versions)->addLayout(grid);
  rows->addStretch();
}

// No link shows this page, but its check box carries LiveStatisticOff.
void PanelCfg::BuildUpdatePage() {
  // Row 0 holds both column titles, and rows 1 to 3 pair an empty installed-version label with the
  // fixed text "?.?.?". That text is kept in no member. The statistic check boxes go straight into
  // the page's rows, outside the box.
  QVBoxLayout* rows = Rows(AddPage(Page::Update, "PrefsUpdate"));
  QGroupBox* versions = AddBox(rows, "Your version vs. available version");
  auto* grid = new QGridLayout;
  grid->addWidget(Text(versions, "", "Your Version:"), 0, 0);
  grid->addWidget(Text(versions, "", "Available Version:"), 0, 1);
  const char* yours[] = {"Label72", "Label73", "Label74"};
  for (int row = 0; row < 3; ++row) {
    installedVersions_[row] = Text(versions, yours[row], "");
    grid->addWidget(installedVersions_[row], row + 1, 0);
    grid->addWidget(Text(versions, "", "?.?.?"), row + 1, 1);
  }
  Rows(versions)->addLayout(grid);
  connectLink_ = AddLink(versions, "Label83", "Connect to Server");
  Rows(versions)->addWidget(connectLink_);
  AddChecks(rows, CheckPlace::Statistic);
  rows->addStretch();
  connect(connectLink_, &LinkLabel::clicked, this,
          PanelSlot("Connect to Server", [] { ShowLiveUpdateWindow(); }));
}

// Each link refers into the static vector from PageLinks, so capturing it by reference stays valid
// after this returns. Every member listed there is dereferenced at once, so each must already be
// set by BuildColumn or BuildScanPage. The slot's name is the link's object name.
void PanelCfg::ConnectPageLinks() {
  for (const PageLink& link : PageLinks()) {
    LinkLabel* control = this->*link.link;
    connect(
        control, &LinkLabel::clicked, this,
        PanelSlot(control->objectName().toStdString(), [this, &link] { OnPageLinkClicked(link); }));
  }
}

}  // namespace kestrelon::config
