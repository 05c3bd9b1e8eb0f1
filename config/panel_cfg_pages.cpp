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

#include "caption_text.h"
#include "dirtree/dir_tree.h"
#include "live_update_link.h"
#include "panel_cfg.h"
#include "panel_cfg_layout.h"
#include "program_state.h"
#include "shell_open.h"
#include "support_address.h"
#include "thread_scale.h"

namespace kestrelon::config {

namespace layout = panel_cfg_layout;

namespace {

struct ColumnEntry {
  const char* name;
  const char* caption;
  bool link;  // plain labels without a handler are inert text
};

struct ColumnBox {
  const char* heading;
  std::vector<ColumnEntry> entries;
};

const std::vector<ColumnBox>& Column() {
  static const std::vector<ColumnBox> boxes = {
      {"Scan System",
       {{"Label19", "Drives and File Types", true},
        {"Label20", "Scan Engine Settings", true},
        {"Label21", "Custom Profile Settings", false},
        {"Label22", "KES Decrunch Plugins", true},
        {"Label15", "Activity Log Files", true}}},
      {"Look and Feel",
       {{"Label24", "Startup Settings", false},
        {"Label13", "Sound && Voice Settings", true},
        {"Label11", "Live Assistant Settings", true},
        {"Label18", "Language Settings", false}}},
      {"Internet",
       {{"Label6", "Kestrelon Live Update", true}, {"Label7", "Website && Help Forum", true}}},
      {"Informations",
       {{"Label26", "Virus Informations", false}, {"Label25", "About and Version Info", true}}},
  };
  return boxes;
}

QLabel* Text(QWidget* parent, const char* name, const QString& text, const char* role = nullptr) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  if (role) label->setProperty("role", role);
  return label;
}

QLabel* Picture(QWidget* parent, const char* name, const char* picture) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setPixmap(QPixmap(QString(":/pictures/") + picture));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// The fixed-drive list, for the folder tree.
std::shared_ptr<ui::DriveSource> FixedDrivesSource() {
  return std::make_shared<ui::StorageDriveSource>([] {
    std::vector<QString> roots;
    for (const std::string& root : State().fixedDrives.roots)
      roots.push_back(QFile::decodeName(QByteArray::fromStdString(root)));
    return roots;
  });
}

QVBoxLayout* Rows(QGroupBox* box) { return static_cast<QVBoxLayout*>(box->layout()); }

// Inert text that lets the pointer through to the form, so the hover underline clears over it.
void Passive(QLabel* label) { label->setAttribute(Qt::WA_TransparentForMouseEvents); }

}  // namespace

const std::vector<PanelCfg::PageLink>& PanelCfg::PageLinks() {
  static const std::vector<PageLink> links = {
      {"Label19", Page::Scan, "Drives and File Types", nullptr},
      {"Label17", Page::Drives, "KES Custom Scan Path", &PanelCfg::Init_Drive_Select},
      {"Label8", Page::Types, "Custom Scan File Types", nullptr},
      {"Label20", Page::Engine, "Scan Engine Settings", nullptr},
      {"Label22", Page::Upx, "KES Decrunch: UPX", nullptr},
      {"Label15", Page::Logfiles, "Activity Log Files", nullptr},
      {"Label13", Page::Sound, "Sound && Voice Settings", nullptr},
      {"Label11", Page::Assi, "Live Assistant Settings", &PanelCfg::GreetOnAssistantPage},
      {"Label7", Page::Web, "Website && Help Forum", nullptr},
      {"Label25", Page::About, "About and Version Info", nullptr},
  };
  return links;
}

LinkLabel* PanelCfg::AddHoverLink(const char* name, const char* caption, const QRect& place) {
  auto* link = new LinkLabel(name, gui::ShownCaption(caption), this);
  link->setGeometry(place);
  links_[name] = link;
  hoverLinks_.push_back(link);
  connect(link, &LinkLabel::hovered, this, [this, link] {
    ClearLinkUnderline();
    link->SetUnderlined(true);
  });
  return link;
}

LinkLabel* PanelCfg::AddLink(QWidget* parent, const char* name, const char* caption) {
  auto* link = new LinkLabel(name, gui::ShownCaption(caption), parent);
  link->setProperty("role", "link");
  links_[name] = link;
  return link;
}

void PanelCfg::BuildColumn() {
  const auto& boxes = Column();
  for (std::size_t b = 0; b < boxes.size(); ++b) {
    const QRect box = layout::ColumnBox(static_cast<int>(b));
    QLabel* heading = Text(this, boxes[b].heading, boxes[b].heading, "heading");
    heading->setObjectName(QString("Frame%1").arg(b + 1));
    heading->setGeometry(box.left() + 8, box.top() + 2, box.width() - 16,
                         layout::BoxHeadingHeight - 4);
    Passive(heading);
    int top = box.top() + layout::BoxHeadingHeight;
    for (const ColumnEntry& entry : boxes[b].entries) {
      const QRect place(box.left() + layout::LinkIndent, top, box.width() - layout::LinkIndent - 4,
                        layout::LinkHeight);
      top += layout::LinkHeight;
      if (entry.link) {
        AddHoverLink(entry.name, entry.caption, place);
        continue;
      }
      QLabel* inert = Text(this, entry.name, gui::ShownCaption(entry.caption), "inert");
      inert->setGeometry(place);
      Passive(inert);
    }
  }

  titleLabel_ = Text(this, "Label4", gui::ShownCaption(StartPageTitle), nullptr);
  titleLabel_->setGeometry(layout::Title);
  titleLabel_->setAlignment(Qt::AlignCenter);
  Passive(titleLabel_);
}

void PanelCfg::BuildBottomRow() {
  const std::pair<const char*, const char*> buttons[] = {
      {"Label3", "Default Settings"}, {"Label2", "Cancel Settings"}, {"Label1", "Save Settings"}};
  const QRect places[] = {layout::DefaultButton, layout::CancelButton, layout::SaveButton};
  for (int i = 0; i < 3; ++i) {
    LinkLabel* button = AddHoverLink(buttons[i].first, buttons[i].second, places[i]);
    button->setProperty("role", "button");
    button->setAlignment(Qt::AlignCenter);
  }
  // "Default Settings" has no click action.
  On(Link("Label2"), &LinkLabel::clicked, "Cancel Settings", &PanelCfg::OnCancelClicked);
  On(Link("Label1"), &LinkLabel::clicked, "Save Settings", &PanelCfg::OnSaveClicked);
  On(Link("Label6"), &LinkLabel::clicked, "Kestrelon Live Update", &PanelCfg::OnLiveUpdateClicked);
}

QWidget* PanelCfg::AddPage(Page page, const char* name) {
  auto* widget = new QWidget(this);
  widget->setObjectName(name);
  widget->setProperty("role", "page");
  widget->setGeometry(layout::Page);
  auto* rows = new QVBoxLayout(widget);
  rows->setContentsMargins(3, 2, 3, 6);
  rows->setSpacing(6);
  pages_[page] = widget;
  return widget;
}

QGroupBox* PanelCfg::AddBox(QBoxLayout* layout, const char* title) {
  auto* box = new QGroupBox(title);
  auto* rows = new QVBoxLayout(box);
  rows->setContentsMargins(4, 4, 2, 4);
  rows->setSpacing(1);
  layout->addWidget(box);
  return box;
}

QCheckBox* PanelCfg::AddCheck(QBoxLayout* layout, const char* name, const char* caption,
                              bool indented) {
  auto* check = new QCheckBox(caption);
  check->setObjectName(name);
  if (indented) {
    // Under the box that switches it.
    auto* line = new QHBoxLayout;
    line->addSpacing(18);
    line->addWidget(check);
    layout->addLayout(line);
  } else {
    layout->addWidget(check);
  }
  checks_[name] = check;
  return check;
}

QRadioButton* PanelCfg::AddOption(QBoxLayout* layout, const char* name, const char* caption) {
  auto* option = new QRadioButton(caption);
  option->setObjectName(name);
  layout->addWidget(option);
  options_[name] = option;
  return option;
}

void PanelCfg::AddOptionWithLink(QGroupBox* box, const char* option, const char* caption,
                                 const char* link, const char* linkCaption) {
  auto* line = new QHBoxLayout;
  line->setSpacing(8);
  Rows(box)->addLayout(line);
  AddOption(line, option, caption);
  line->addWidget(AddLink(box, link, linkCaption));
  line->addStretch();
  // The link opens its page only once its option is chosen.
  Link(link)->setEnabled(false);
}

void PanelCfg::BuildPages(StateImages images) {
  // PrefsScan.
  {
    QWidget* page = AddPage(Page::Scan, "PrefsScan");
    auto* rows = static_cast<QVBoxLayout*>(page->layout());
    QGroupBox* drives = AddBox(rows, "Which drives and folders to scan for viruses");
    AddOption(Rows(drives), "Option1", "Automatically all fixed hard disks (recommended)")
        ->setChecked(true);
    AddOptionWithLink(drives, "Option8", "Scan files using custom folders", "Label17",
                      "Custom Folders...");
    AddCheck(Rows(drives), "Check1", "Automatically scan boot sectors (recommended)");
    AddCheck(Rows(drives), "Check2", "Scan files using heuristic scan");

    QGroupBox* types = AddBox(rows, "Which file types to scan for viruses");
    AddOption(Rows(types), "Option2", "Comprehensive file scanning (recommended)");
    AddOptionWithLink(types, "Option3", "Scan files using custom types", "Label8",
                      "Custom Types...");
    typesNote_ = Text(types, "Label34", "");
    typesNote_->setContentsMargins(22, 0, 0, 0);
    Rows(types)->addWidget(typesNote_);

    QGroupBox* respond = AddBox(rows, "How to respond when a virus is found");
    AddOption(Rows(respond), "Option4", "Automatically repair the infected file (recommended)")
        ->setChecked(true);
    AddOption(Rows(respond), "Option6", "Try to repair then quarantine if unsuccessful");
    AddOption(Rows(respond), "Option7", "Move the infected file to quarantine folder");
    AddOption(Rows(respond), "Option5", "Ask me what to do");
    rows->addStretch();
  }
  // PrefsDrives.
  {
    QWidget* page = AddPage(Page::Drives, "PrefsDrives");
    auto* rows = static_cast<QVBoxLayout*>(page->layout());
    folderHeading_ = Text(page, "Label16", "PLEASE WAIT - getting drives information", "heading");
    rows->addWidget(folderHeading_);
    folderTree_ = new ui::DirTree(page, FixedDrivesSource());
    folderTree_->setObjectName("DirTree1");
    rows->addWidget(folderTree_, 1);
    folderPrompt_ = Text(page, "Label12", FolderPrompt);
    folderPrompt_->setWordWrap(true);
    rows->addWidget(folderPrompt_);
    rows->addWidget(AddLink(page, "Label14", "Set Drive && Path"));
    On(folderTree_, &ui::DirTree::Click, "DirTree1", &PanelCfg::OnFolderClicked);
    On(Link("Label14"), &LinkLabel::clicked, "Set Drive && Path", &PanelCfg::OnSetDrivePathClicked);
  }
  // PrefsTypes.
  {
    QWidget* page = AddPage(Page::Types, "PrefsTypes");
    auto* rows = static_cast<QVBoxLayout*>(page->layout());
    rows->addWidget(Text(page, "", "Customize Scan File Types - Visual Watch", "heading"));
    auto* tree = new QTreeWidget(page);
    tree->setObjectName("TreeView1");
    rows->addWidget(tree, 1);
    fileTypes_ = std::make_unique<FileTypeTree>(tree, std::move(images));
  }
  // PrefsEngine.
  {
    QWidget* page = AddPage(Page::Engine, "PrefsEngine");
    auto* rows = static_cast<QVBoxLayout*>(page->layout());
    QGroupBox* memory = AddBox(rows, "Memory and Multithread Settings");
    Rows(memory)->addWidget(Text(memory, "", "Multitasking Scan Threads (256 recommended)"));
    threadSlider_ = new QSlider(Qt::Horizontal, memory);
    threadSlider_->setObjectName("Slider1");
    threadSlider_->setRange(MinScanThreads, MaxScanThreads);
    threadSlider_->setValue(DefaultScanThreads);
    threadSlider_->setPageStep(64);
    Rows(memory)->addWidget(threadSlider_);
    Rows(memory)->addWidget(new ThreadScale(MinScanThreads, MaxScanThreads, memory));
    Rows(memory)->addSpacing(6);
    Rows(memory)->addWidget(Text(memory, "Label31", "Required Memory: 20 MB"));
    Rows(memory)->addWidget(Text(memory, "Label32", "Reset Defaults", "inert"));
    rows->addStretch();
  }
  // PrefsUPX.
  {
    QWidget* page = AddPage(Page::Upx, "PrefsUPX");
    auto* rows = static_cast<QVBoxLayout*>(page->layout());
    QGroupBox* upx = AddBox(rows, "KES UPX Plugin Settings");
    AddCheck(Rows(upx), "CheckUPX0", "Scan files using KES UPX decode (recommended)");
    AddCheck(Rows(upx), "CheckUPX1", "Enable KES Unmangler for all UPX versions", true);
    AddCheck(Rows(upx), "CheckUPX2", "Enable KES Decryptor for all UPX versions", true);
    AddCheck(Rows(upx), "CheckUPX3", "Enable KES Defaker for all UPX versions", true);
    AddCheck(Rows(upx), "CheckUPX4", "Enable KES Recursive General Decrunch", true);
    QGroupBox* zip = AddBox(rows, "KES ZIP/RAR Plugin Settings");
    AddCheck(Rows(zip), "Check24", "Scan files using KES Unarchiver (recommended)");
    rows->addStretch();
    // Only the first box switches the others; clicks on them do nothing more.
    On(Check("CheckUPX0"), &QCheckBox::clicked, "CheckUPX", &PanelCfg::OnUpxDecodeClicked);
  }
  // PrefsLogfiles.
  {
    QWidget* page = AddPage(Page::Logfiles, "PrefsLogfiles");
    auto* rows = static_cast<QVBoxLayout*>(page->layout());
    QGroupBox* scan = AddBox(rows, "Scan Report Files");
    AddCheck(Rows(scan), "Check16", "Create Scan Report Files (recommended)");
    AddCheck(Rows(scan), "Check17", "Log detected virus files", true);
    AddCheck(Rows(scan), "Check18", "Log read access errors on files", true);
    AddCheck(Rows(scan), "Check19", "Log suspicious files", true);
    Rows(scan)->addWidget(Text(scan, "Label84", "View Report Files", "inert"));
    QGroupBox* system = AddBox(rows, "System Report Files");
    AddCheck(Rows(system), "Check20", "Create System Report Files");
    AddCheck(Rows(system), "Check22", "Log Online Update Activity", true);
    Rows(system)->addWidget(Text(system, "Label85", "View System Log", "inert"));
    rows->addStretch();
    On(Check("Check16"), &QCheckBox::clicked, "Check16", &PanelCfg::OnScanReportsClicked);
    On(Check("Check20"), &QCheckBox::clicked, "Check20", &PanelCfg::OnSystemReportsClicked);
  }
  // PrefsSound.
  {
    QWidget* page = AddPage(Page::Sound, "PrefsSound");
    auto* rows = static_cast<QVBoxLayout*>(page->layout());
    QGroupBox* voice = AddBox(rows, "Voice Settings");
    AddCheck(Rows(voice), "Check25", "Program Start - Splash Screen Welcome");
    AddCheck(Rows(voice), "Check3", "Program Start - Welcome Greetings");
    AddCheck(Rows(voice), "Check7", "System Scan - Thank you for using KES");
    AddCheck(Rows(voice), "Check8", "System Scan - Scanning for known viruses");
    AddCheck(Rows(voice), "Check10", "System Scan - Scan progress stopped");
    AddCheck(Rows(voice), "Check9", "System Scan - Scan progress ready");
    AddCheck(Rows(voice), "Check4", "Scan Report - No virus was found");
    AddCheck(Rows(voice), "Check5", "Scan Report - One or more viruses was found");
    AddCheck(Rows(voice), "Check6", "Live Update - Updating current Kestrelon Version");
    QGroupBox* effects = AddBox(rows, "Sound and Effect Settings");
    AddCheck(Rows(effects), "Check11", "Scan Panel - Zoom in SFX");
    AddCheck(Rows(effects), "Check15", "Assistant - Startup SFX");
    rows->addStretch();
  }
  // PrefsAssi.
  {
    QWidget* page = AddPage(Page::Assi, "PrefsAssi");
    auto* rows = static_cast<QVBoxLayout*>(page->layout());
    QGroupBox* assistant = AddBox(rows, "Configure your personal live Assistant");
    auto* pictures = new QHBoxLayout;
    pictures->addWidget(Picture(assistant, "Image3", "assistant_calm.png"));
    pictures->addWidget(Picture(assistant, "Image4", "assistant.png"));
    Rows(assistant)->addLayout(pictures);
    AddOption(Rows(assistant), "Option9", "act polite (recommended)")->setChecked(true);
    AddOption(Rows(assistant), "Option10", "act very very friendly");
    AddOption(Rows(assistant), "Option11", "act rude (oh yeah?)");
    Rows(assistant)->addSpacing(6);
    AddCheck(Rows(assistant), "Check12", "Display Assistant at program start");
    rows->addStretch();
    On(Option("Option11"), &QRadioButton::clicked, "Option11", &PanelCfg::OnRudeMannerClicked);
  }
  // PrefsWeb.
  {
    QWidget* page = AddPage(Page::Web, "PrefsWeb");
    auto* rows = static_cast<QVBoxLayout*>(page->layout());
    const struct {
      const char* title;
      const char* picture;
      const char* link;
      const char* address;
    } sites[] = {{"Kestrelon AntiVirus Homepage", "web_home.png", "Label44", "/visit.php"},
                 {"Kestrelon AntiVirus Support Forum", "web_forum.png", "Label45", "/forum.php"}};
    for (const auto& site : sites) {
      QGroupBox* box = AddBox(rows, site.title);
      auto* line = new QHBoxLayout;
      line->addWidget(Picture(box, "", site.picture));
      line->addWidget(AddLink(box, site.link, "Start Browser"));
      line->addStretch();
      Rows(box)->addLayout(line);
      const std::string address = SupportBaseUrl() + site.address;
      connect(Link(site.link), &LinkLabel::clicked, this, [this, name = site.link, address] {
        Run(name, [&] { gui::ShellOpen(QString::fromStdString(address), gui::ShowMaximized); });
      });
    }
    rows->addStretch();
  }
  // PrefsAbout.
  {
    QWidget* page = AddPage(Page::About, "PrefsAbout");
    auto* rows = static_cast<QVBoxLayout*>(page->layout());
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
      versionLabels_[lines[row].second] = Text(versions, lines[row].second, "");
      grid->addWidget(versionLabels_[lines[row].second], row, 1);
    }
    grid->setColumnStretch(1, 1);
    Rows(versions)->addLayout(grid);
    rows->addStretch();
  }
  // PrefsUpdate: no link shows it, but its check box carries LiveStatisticOff.
  {
    QWidget* page = AddPage(Page::Update, "PrefsUpdate");
    auto* rows = static_cast<QVBoxLayout*>(page->layout());
    QGroupBox* versions = AddBox(rows, "Your version vs. available version");
    auto* grid = new QGridLayout;
    grid->addWidget(Text(versions, "", "Your Version:"), 0, 0);
    grid->addWidget(Text(versions, "", "Available Version:"), 0, 1);
    const char* yours[] = {"Label72", "Label73", "Label74"};
    for (int row = 0; row < 3; ++row) {
      versionLabels_[yours[row]] = Text(versions, yours[row], "");
      grid->addWidget(versionLabels_[yours[row]], row + 1, 0);
      grid->addWidget(Text(versions, "", "?.?.?"), row + 1, 1);
    }
    Rows(versions)->addLayout(grid);
    Rows(versions)->addWidget(AddLink(versions, "Label83", "Connect to Server"));
    AddCheck(rows, "Check23", "Enable Update Live Statistic (recommended)");
    rows->addStretch();
    connect(Link("Label83"), &LinkLabel::clicked, this,
            [this] { Run("Connect to Server", [] { ShowLiveUpdateWindow(); }); });
  }

  On(Option("Option1"), &QRadioButton::clicked, "Option1", &PanelCfg::OnAllDrivesClicked);
  On(Option("Option8"), &QRadioButton::clicked, "Option8", &PanelCfg::OnFolderChoiceChanged);
  On(Option("Option2"), &QRadioButton::clicked, "Option2", &PanelCfg::OnTypeChoiceChanged);
  On(Option("Option3"), &QRadioButton::clicked, "Option3", &PanelCfg::OnTypeChoiceChanged);
  for (const PageLink& link : PageLinks()) {
    connect(Link(link.link), &LinkLabel::clicked, this,
            [this, &link] { Run(link.link, [&] { OnPageLinkClicked(link); }); });
  }
}

}  // namespace kestrelon::config
