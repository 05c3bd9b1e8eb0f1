// PanelCfg: the configuration panel. It shows one settings page at a time, chosen from the
// column of links on its left, copies the settings into its controls when it loads and back
// whenever the user leaves a page, saves or goes to the live update. The tray menu's "Advanced
// Configuration" shows it modeless; a second click brings the open panel forward.
#ifndef KESTRELON_CONFIG_PANEL_CFG_H
#define KESTRELON_CONFIG_PANEL_CFG_H

#include <QImage>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "file_type_tree.h"
#include "link_label.h"

class QBoxLayout;
class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSlider;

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
  // A link that shows a page: its control, the page, the title and what follows.
  struct PageLink {
    const char* link;
    Page page;
    const char* title;
    void (PanelCfg::*afterwards)();
  };
  static const std::vector<PageLink>& PageLinks();
  PanelCfg();

  // Building the window.
  void BuildColumn();
  void BuildBottomRow();
  void BuildPages(StateImages images);
  QWidget* AddPage(Page page, const char* name);
  QGroupBox* AddBox(QBoxLayout* layout, const char* title);
  QCheckBox* AddCheck(QBoxLayout* layout, const char* name, const char* caption,
                      bool indented = false);
  QRadioButton* AddOption(QBoxLayout* layout, const char* name, const char* caption);
  LinkLabel* AddLink(QWidget* parent, const char* name, const char* caption);
  // An option with the link to its page beside it, the link disabled.
  void AddOptionWithLink(QGroupBox* box, const char* option, const char* caption, const char* link,
                         const char* linkCaption);
  LinkLabel* AddHoverLink(const char* name, const char* caption, const QRect& place);
  QCheckBox* Check(const std::string& name) const { return checks_.at(name); }
  QRadioButton* Option(const std::string& name) const { return options_.at(name); }
  LinkLabel* Link(const std::string& name) const { return links_.at(name); }

  void Load();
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
  void OnUpxDecodeClicked();      // CheckUPX 0: CheckUPX 1 to 4

  // Connects a control's signal to a handler that runs guarded, and not at all while another
  // handler is serving pending events (a second click then would run it inside the first).
  template <typename Sender, typename Signal>
  void On(Sender* sender, Signal signal, const char* name, void (PanelCfg::*handler)()) {
    connect(sender, signal, this,
            [this, name, handler] { Run(name, [&] { (this->*handler)(); }); });
  }
  void Run(const char* name, const std::function<void()>& work);
  // Serves pending events; false when the panel began to close meanwhile.
  bool ServePendingEventsHere();
  // Saves the settings file; tells the user when it could not be written.
  bool SaveAndReport();

  QImage background_;
  std::map<Page, QWidget*> pages_;
  std::map<std::string, QCheckBox*> checks_;
  std::map<std::string, QRadioButton*> options_;
  std::map<std::string, LinkLabel*> links_;
  std::vector<LinkLabel*> hoverLinks_;
  QLabel* titleLabel_ = nullptr;                  // Label4
  QLabel* typesNote_ = nullptr;                   // Label34
  QLabel* folderHeading_ = nullptr;               // Label16
  QLabel* folderPrompt_ = nullptr;                // Label12
  QSlider* threadSlider_ = nullptr;               // Slider1
  ui::DirTree* folderTree_ = nullptr;             // DirTree1
  std::map<std::string, QLabel*> versionLabels_;  // Label51 to Label53, Label72 to Label74
  std::unique_ptr<FileTypeTree> fileTypes_;       // TreeView1 with ImageList1
  bool servingEvents_ = false;
  bool closing_ = false;
};

}  // namespace kestrelon::config

#endif
