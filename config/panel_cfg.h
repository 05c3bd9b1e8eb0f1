// PanelCfg: the configuration panel. It shows one settings page at a time, chosen from the
// column of links on its left, copies the settings into its controls when it loads and back
// whenever the user leaves a page, saves or goes to the live update. The tray menu's "Advanced
// Configuration" shows it modeless; a second click brings the open panel forward.
#ifndef KESTRELON_CONFIG_PANEL_CFG_H
#define KESTRELON_CONFIG_PANEL_CFG_H

#include <QImage>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "file_type_tree.h"
#include "link_label.h"
#include "platform/boundary_guard.h"

class QBoxLayout;
class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSlider;

namespace kestrelon {
struct ProgramSettings;
}

namespace kestrelon::ui {
class DirTree;
}

namespace kestrelon::config {

class PanelCfg : public QWidget {
  Q_OBJECT

 public:
  static constexpr int WidthTwips = 6975;
  static constexpr int HeightTwips = 7455;
  static constexpr char StartPageTitle[] = "Drives and File Types";
  static constexpr char FolderPrompt[] = "Please select a drive or a directory";
  // The scan-thread slider's range and its recommended value.
  static constexpr int MinScanThreads = 64;
  static constexpr int MaxScanThreads = 1024;
  static constexpr int DefaultScanThreads = 256;

  // The eleven pages. No link shows PrefsUpdate, but its check box still carries a setting.
  enum class Page { Scan, Drives, Types, Engine, Upx, Logfiles, Sound, Assi, Web, About, Update };

  // Shows the panel modeless, loading it when none is loaded; a loaded one is brought forward.
  static PanelCfg* ShowPanel();

  // The panel that is loaded, if any.
  static PanelCfg* Instance();

  ~PanelCfg() override;

  // Settings into controls; run once by the load.
  void SetAllOptions();
  // Controls into settings, in memory only.
  void GetAllOptions();
  // Prepares the folder page and lists the drives.
  void Init_Drive_Select();
  void HideAllPages();
  void ClearLinkUnderline();
  // The file-type tree's choices into the enabled flags; the settings store runs it before
  // every save while the panel is loaded.
  void CollectFileTypeTree();

  QWidget* PageWidget(Page page) const { return pages_.at(page); }
  // The page on show, or nullptr.
  QWidget* VisiblePage() const;
  const FileTypeTree& FileTypes() const { return *fileTypes_; }
  ui::DirTree* Folders() const { return folderTree_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  // Where a check box stands: the option box (or the page) that holds it.
  enum class CheckPlace {
    Drives,
    UpxPlugin,
    ZipPlugin,
    ScanReports,
    SystemReports,
    Voice,
    Effects,
    Assistant,
    Statistic
  };
  // One check box: the member that holds it, its design name and caption, where it stands and
  // the switch it shows (none for a box that no setting backs). The one table of them builds
  // the boxes and carries them to and from the settings.
  struct CheckBoxRow {
    QCheckBox* PanelCfg::*box;
    const char* name;
    const char* caption;
    CheckPlace place;
    int16_t ProgramSettings::*setting = nullptr;
    bool indented = false;  // under the box that switches it
    bool inverted = false;  // checked while the switch is off, and stored so
  };
  static std::span<const CheckBoxRow> CheckBoxes();

  // An entry of the left column: a link when it has a member, else inert text.
  struct ColumnEntry {
    LinkLabel* PanelCfg::*link;
    const char* name;
    const char* caption;
  };
  struct ColumnBox {
    const char* heading;
    std::vector<ColumnEntry> entries;
  };
  static const std::vector<ColumnBox>& Column();

  // A link that shows a page: its control, the page, the title and what follows.
  struct PageLink {
    LinkLabel* PanelCfg::*link;
    Page page;
    const char* title;
    void (PanelCfg::*afterwards)();
  };
  static const std::vector<PageLink>& PageLinks();
  PanelCfg();

  // Building the window: the left column, the bottom row and the pages, one builder each.
  void BuildColumn();
  void BuildBottomRow();
  void BuildPages(StateImages images);
  void BuildScanPage();
  void BuildDrivesPage();
  void BuildTypesPage(StateImages images);
  void BuildEnginePage();
  void BuildUpxPage();
  void BuildLogfilesPage();
  void BuildSoundPage();
  void BuildAssistantPage();
  void BuildWebPage();
  void BuildAboutPage();
  void BuildUpdatePage();
  void ConnectPageLinks();

  QWidget* AddPage(Page page, const char* name);
  QGroupBox* AddBox(QBoxLayout* rows, const char* title);
  // The check boxes of the table that stand at `place`, in its order.
  void AddChecks(QBoxLayout* rows, CheckPlace place);
  QRadioButton* AddOption(QBoxLayout* rows, const char* name, const char* caption);
  LinkLabel* AddLink(QWidget* parent, const char* name, const char* caption);
  // An option with the link to its page beside it, the link disabled.
  std::pair<QRadioButton*, LinkLabel*> AddOptionWithLink(QGroupBox* box, const char* option,
                                                         const char* caption, const char* link,
                                                         const char* linkCaption);
  LinkLabel* AddHoverLink(const char* name, const char* caption, const QRect& place);

  // Option9, Option10 and Option11: the assistant's manners, by their stored value.
  std::array<QRadioButton*, 3> MannerOptions() const;

  void Load();
  // The panel lets go of the file-type tree's collector and its place as the loaded panel: when
  // it closes, or at the latest when it goes.
  void Unload();
  void ShowPage(Page page, const char* title);

  // The event handlers, each named after what its control does.
  void OnPageLinkClicked(const PageLink& link);
  void GreetOnAssistantPage();    // after Label11 has shown the assistant page
  void OnLiveUpdateClicked();     // Label6
  void OnSaveClicked();           // Label1
  void OnCancelClicked();         // Label2
  void OnFolderClicked();         // DirTree1's Click
  void OnSetDrivePathClicked();   // Label14
  void OnRudeMannerClicked();     // Option11
  void OnAllDrivesClicked();      // Option1
  void OnFolderChoiceChanged();   // Option1, Option8: Label17
  void OnTypeChoiceChanged();     // Option2, Option3: Label8 and Label34
  void OnScanReportsClicked();    // Check16: Check17 to Check19
  void OnSystemReportsClicked();  // Check20: Check22
  void OnUpxDecodeClicked();      // CheckUPX0: CheckUPX1 to CheckUPX4

  // A guarded slot that runs `work`, but not at all while another handler is serving pending
  // events (a second click then would run it inside the first) or once the panel closes.
  template <typename Work>
  auto PanelSlot(std::string name, Work work) {
    return GuardedSlot(std::move(name), [this, work = std::move(work)] {
      if (!servingEvents_ && !closing_) work();
    });
  }
  // Connects a control's signal to one of the panel's handlers through such a slot.
  template <typename Sender, typename Signal>
  void On(Sender* sender, Signal signal, const char* name, void (PanelCfg::*handler)()) {
    connect(sender, signal, this, PanelSlot(name, [this, handler] { (this->*handler)(); }));
  }
  // Serves pending events; false when the panel began to close meanwhile.
  bool ServePendingEventsHere();
  // Saves the settings file; tells the user when it could not be written.
  bool SaveAndReport();

  QImage background_;
  std::map<Page, QWidget*> pages_;
  std::vector<LinkLabel*> hoverLinks_;
  QLabel* titleLabel_ = nullptr;  // Label4

  // The left column's links and the bottom row.
  LinkLabel* scanPageLink_ = nullptr;       // Label19
  LinkLabel* enginePageLink_ = nullptr;     // Label20
  LinkLabel* upxPageLink_ = nullptr;        // Label22
  LinkLabel* logfilesPageLink_ = nullptr;   // Label15
  LinkLabel* soundPageLink_ = nullptr;      // Label13
  LinkLabel* assistantPageLink_ = nullptr;  // Label11
  LinkLabel* liveUpdateLink_ = nullptr;     // Label6
  LinkLabel* webPageLink_ = nullptr;        // Label7
  LinkLabel* aboutPageLink_ = nullptr;      // Label25
  LinkLabel* defaultButton_ = nullptr;      // Label3
  LinkLabel* cancelButton_ = nullptr;       // Label2
  LinkLabel* saveButton_ = nullptr;         // Label1

  // PrefsScan.
  QRadioButton* allDrivesOption_ = nullptr;           // Option1
  QRadioButton* customFoldersOption_ = nullptr;       // Option8
  LinkLabel* customFoldersLink_ = nullptr;            // Label17
  QCheckBox* bootSectorsCheck_ = nullptr;             // Check1
  QCheckBox* heuristicCheck_ = nullptr;               // Check2
  QRadioButton* allTypesOption_ = nullptr;            // Option2
  QRadioButton* customTypesOption_ = nullptr;         // Option3
  LinkLabel* customTypesLink_ = nullptr;              // Label8
  QLabel* typesNote_ = nullptr;                       // Label34
  QRadioButton* repairOption_ = nullptr;              // Option4
  QRadioButton* repairOrQuarantineOption_ = nullptr;  // Option6
  QRadioButton* quarantineOption_ = nullptr;          // Option7
  QRadioButton* askOption_ = nullptr;                 // Option5

  // PrefsDrives.
  QLabel* folderHeading_ = nullptr;        // Label16
  ui::DirTree* folderTree_ = nullptr;      // DirTree1
  QLabel* folderPrompt_ = nullptr;         // Label12
  LinkLabel* setDrivePathLink_ = nullptr;  // Label14

  // PrefsTypes and PrefsEngine.
  std::unique_ptr<FileTypeTree> fileTypes_;  // TreeView1 with ImageList1
  QSlider* threadSlider_ = nullptr;          // Slider1

  // PrefsUPX.
  QCheckBox* upxDecodeCheck_ = nullptr;     // CheckUPX0
  QCheckBox* upxUnmanglerCheck_ = nullptr;  // CheckUPX1
  QCheckBox* upxDecryptorCheck_ = nullptr;  // CheckUPX2
  QCheckBox* upxDefakerCheck_ = nullptr;    // CheckUPX3
  QCheckBox* upxRecursiveCheck_ = nullptr;  // CheckUPX4
  QCheckBox* unarchiverCheck_ = nullptr;    // Check24

  // PrefsLogfiles.
  QCheckBox* scanReportsCheck_ = nullptr;    // Check16
  QCheckBox* logVirusesCheck_ = nullptr;     // Check17
  QCheckBox* logReadErrorsCheck_ = nullptr;  // Check18
  QCheckBox* logSuspiciousCheck_ = nullptr;  // Check19
  QCheckBox* systemReportsCheck_ = nullptr;  // Check20
  QCheckBox* logUpdatesCheck_ = nullptr;     // Check22

  // PrefsSound.
  QCheckBox* splashSoundCheck_ = nullptr;       // Check25
  QCheckBox* welcomeSoundCheck_ = nullptr;      // Check3
  QCheckBox* thankYouSoundCheck_ = nullptr;     // Check7
  QCheckBox* scanStartSoundCheck_ = nullptr;    // Check8
  QCheckBox* scanStoppedSoundCheck_ = nullptr;  // Check10
  QCheckBox* scanReadySoundCheck_ = nullptr;    // Check9
  QCheckBox* noVirusSoundCheck_ = nullptr;      // Check4
  QCheckBox* virusFoundSoundCheck_ = nullptr;   // Check5
  QCheckBox* updatingSoundCheck_ = nullptr;     // Check6
  QCheckBox* zoomInSoundCheck_ = nullptr;       // Check11
  QCheckBox* assistantSoundCheck_ = nullptr;    // Check15

  // PrefsAssi.
  QRadioButton* politeOption_ = nullptr;        // Option9
  QRadioButton* friendlyOption_ = nullptr;      // Option10
  QRadioButton* rudeOption_ = nullptr;          // Option11
  QCheckBox* assistantAtStartCheck_ = nullptr;  // Check12

  // PrefsWeb, PrefsAbout and PrefsUpdate.
  LinkLabel* homepageLink_ = nullptr;           // Label44
  LinkLabel* forumLink_ = nullptr;              // Label45
  std::array<QLabel*, 3> aboutVersions_{};      // Label51 to Label53: program, engine, pattern
  std::array<QLabel*, 3> installedVersions_{};  // Label72 to Label74, in the same order
  LinkLabel* connectLink_ = nullptr;            // Label83
  QCheckBox* liveStatisticCheck_ = nullptr;     // Check23

  bool servingEvents_ = false;
  bool closing_ = false;
};

}  // namespace kestrelon::config

#endif
