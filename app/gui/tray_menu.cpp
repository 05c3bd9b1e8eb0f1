/*
 * Builds and runs the hidden main window's tray menu. The constructor fills controls_ with every
 * item in menu order, each with a mark-up caption and a click action. PrepareCaptions later
 * rewrites some of those captions. Each tray click builds a fresh popup from controls_ as they
 * then stand, runs it through popupRunner_ and deletes it once the event loop is back. The sound
 * item's caption carries its state: OnSoundClicked reads the caption's icon number and writes the
 * opposite caption.
 */
#include "tray_menu.h"

#include <QApplication>
#include <QCursor>
#include <algorithm>
#include <map>
#include <memory>

#include "app/core/scan_services.h"
#include "app/core/support_address.h"
#include "frm_check.h"
#include "platform/boundary_guard.h"
#include "platform/scoped_value.h"
#include "scan_commands.h"
#include "ui/menu/caption_markup.h"
#include "ui/menu/menu_attachment.h"
#include "ui/menu/menu_engine.h"
#include "ui/menu/owner_drawn_menu.h"
#include "ui/menu/sidebar_caption.h"
#include "ui/widgets/bring_forward.h"
#include "ui/widgets/shell_open.h"

namespace kestrelon::gui {

namespace {

constexpr int MenuIconCount = 14;
// Menu pictures by their number in the image list.
constexpr int16_t DefaultScanIcon = 4;
constexpr int16_t SoundsOnIcon = 10;   // shown while the sounds are on
constexpr int16_t SoundsOffIcon = 11;  // shown while they are off
// The sidebar's colours, 0x00BBGGRR.
constexpr int32_t SidebarWhite = 0x00FFFFFF;
constexpr int32_t SidebarGreen = 0x0000FF00;

std::vector<QIcon> LoadMenuIcons() {
  std::vector<QIcon> icons;
  // Icon n sits at index n-1 and gets a 16-pixel and a 32-pixel file named by its two-digit
  // number, so icon 3 reads menu_03_16.png and menu_03_32.png.
  for (int number = 1; number <= MenuIconCount; ++number) {
    QIcon& icon = icons.emplace_back();
    for (int size : {16, 32}) {
      icon.addFile(
          QStringLiteral(":/pictures/menu_%1_%2.png").arg(number, 2, 10, QChar('0')).arg(size),
          QSize(size, size));
    }
  }
  return icons;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 22, 32, 48, 64}) {
    icon.addFile(QStringLiteral(":/pictures/kestrelon_%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

// The popup goes once the event loop is back, also when its run ended in an exception.
struct LaterDeleter {
  void operator()(QObject* object) const { object->deleteLater(); }
};

void OpenSupportPage(const char* page) {
  // The page path is appended to the support base address, and the page opens maximized.
  ui::ShellOpen(QString::fromStdString(SupportBaseUrl() + page), ui::ShowMaximized);
}

}  // namespace

TrayMenu::TrayMenu()
    : QWidget(nullptr, Qt::Tool),
      menuImages_(LoadMenuIcons()),
      blockedClicks_(trayIcon_, [this] { OnTrayIconMessage(LeftButtonDown); }) {
  setObjectName("TrayMenu");
  setWindowTitle(Caption);
  setWindowIcon(ProgramIcon());

  auto item = [](const char* name, const char* caption, std::function<void()> onClick = nullptr,
                 const char* submenu = "", bool visible = true) {
    return MenuControl{name, caption, std::move(onClick), submenu, visible};
  };
  // The configuration panel and the live update live in a layer above this window, which binds
  // these two items when it attaches to the tray (config::AttachToTray).
  auto boundByConfiguration = [] {};
  // This order is the menu's order, and a submenu item must come after its holder: BuildPopup
  // skips any item whose holder it has not built yet, which is why KES_MENU_SOUND follows
  // KES_MENU_SOUND_SUB.
  controls_ = {
      item("KES_MENU_LEFT", "KES_MENU_LEFT", nullptr),
      item("KES_MENU_SEP_01", "-Scan System", nullptr),
      item("KES_MENU_SCAN_01", "{IMG:4|TIP:Sys Scan}Default System Scan", StartDefaultScan),
      item("KES_MENU_SCAN_02", "{IMG:5|TIP:Sys Scan}Custom System Scan (settings)",
           StartCustomScan),
      item("KES_MENU_SCAN_04", "{IMG:5|TIP:Sys Scan}Custom System Scan (all files)",
           StartCustomAllFilesScan),
      item("KES_MENU_SCAN_03", "{IMG:12|TIP:Sys Scan}Full System Scan (all files)", StartFullScan),
      item("KES_MENU_SEP_05", "-KES Power Toys", nullptr),
      item("KES_MENU_DRAG", "{IMG:14|TIP:Drag}Active Drag Scan Window",
           [] { frmCheck::ShowWindow(); }),
      item("KES_MENU_SEP_04", "-Configuration and Settings", nullptr),
      item("KES_MENU_CONFIG", "{IMG:2|TIP:Scan Configuration}Advanced Configuration",
           boundByConfiguration),
      item("KES_MENU_SOUND_SUB", "{IMG:9|TIP:Sound Configuration}Sound Configuration", nullptr),
      item(
          "KES_MENU_SOUND", "Turn all sounds off", [this] { OnSoundClicked(); },
          "KES_MENU_SOUND_SUB"),
      item("KES_MENU_SEP_03", "-Internet && Live Update", nullptr),
      item("KES_MENU_HOMEPAGE", "{IMG:7|TIP:Homepage}Kestrelon AntiVirus Homepage",
           [] { OpenSupportPage("/visit.php"); }),
      item("KES_MENU_FORUM", "{IMG:3|TIP:Forum}User Community Forum",
           [] { OpenSupportPage("/forum.php"); }),
      item("KES_MENU_UPDATE", "{IMG:6|TIP:Update}Live Update", boundByConfiguration),
      item("KES_MENU_SEP_02", "-Exit", nullptr),
      item(
          "KES_MENU_ZIPTEST", "{IMG:13|TIP:close}ZIP TEST", [] { frmCheck::ShowWindow(); }, "",
          false),
      item("KES_MENU_DEBUG", "{IMG:13|TIP:close}Close this menu only", [] {}),
      item("KES_MENU_EXIT", "{IMG:1|TIP:Exit}Shut down Kestrelon AntiVirus",
           [this] { OnExitClicked(); }),
  };

  trayIcon_.setIcon(ProgramIcon());
  trayIcon_.setToolTip(Caption);
  connect(&trayIcon_, &QSystemTrayIcon::activated, this,
          GuardedSlot("TrayMenu::OnTrayActivated", this, &TrayMenu::OnTrayActivated));
  // By default the popup runs modally at the cursor, so OnTrayIconMessage waits in the runner
  // until the popup closes.
  popupRunner_ = [](QMenu& popup) { popup.exec(QCursor::pos()); };
  exit_ = [] { Services().end->EndProgram(0); };
}

TrayMenu::~TrayMenu() {
  // These are the same two steps as OnExitClicked, for a window that is destroyed without the exit
  // command.
  RemoveTrayIcon();
  ui::UnsubclassMenus(*this);
}

void TrayMenu::AttachMenuEngine() {
  ui::MenuEngine::Process().MenuEngineOff = false;
  ui::SubclassMenus(*this, &menuImages_);
}

void TrayMenu::PrepareCaptions() {
  ui::SidebarCaptionRequest sidebar;
  sidebar.controlName = "KES_MENU_LEFT";
  sidebar.caption = Caption;
  sidebar.fontFace = "Tahoma";
  sidebar.fontSize = 12;
  sidebar.minFontSize = 9;
  sidebar.textColor = SidebarWhite;
  sidebar.backColor = SidebarGreen;
  sidebar.gradient = -1;  // True: the plain gradient
  sidebar.alignment = 0;
  sidebar.bold = true;
  sidebar.width = 16;
  SetCaption("KES_MENU_LEFT", ui::MakeSidebarCaption(sidebar));
  SetCaption("KES_MENU_SCAN_01",
             ui::MakeItemCaption("Default System Scan", DefaultScanIcon, 0, true, ""));
  // The sound item keeps its original caption text and gains the "on" icon; OnSoundClicked later
  // reads this icon back to decide the toggle.
  SetCaption("KES_MENU_SOUND", ui::MakeItemCaption(CaptionOf("KES_MENU_SOUND"), SoundsOnIcon, 0,
                                                   false, "Sound on/off"));
}

// Returns the first control with this name, found by a linear scan, or null when no control has
// it.
TrayMenu::MenuControl* TrayMenu::Control(const std::string& name) {
  for (auto& control : controls_) {
    if (control.name == name) return &control;
  }
  return nullptr;
}

const std::string& TrayMenu::CaptionOf(const std::string& control) const {
  // For an unknown name this static empty string is returned, so the reference stays valid;
  // SetCaption likewise ignores unknown names.
  static const std::string none;
  for (const auto& entry : controls_) {
    if (entry.name == control) return entry.caption;
  }
  return none;
}

void TrayMenu::SetCaption(const std::string& control, std::string caption) {
  if (MenuControl* entry = Control(control)) entry->caption = std::move(caption);
}

ui::OwnerDrawnMenu* TrayMenu::BuildPopup() {
  auto* popup = new ui::OwnerDrawnMenu(this);
  popup->setObjectName("mnuMain");
  std::map<std::string, ui::OwnerDrawnMenu*> submenus;
  for (const MenuControl& control : controls_) {
    // A hidden control makes no item, and neither do the items of a hidden holder, because that
    // holder's submenu is never built.
    if (!control.visible) continue;
    ui::OwnerDrawnMenu* parent = popup;
    if (!control.submenu.empty()) {
      auto it = submenus.find(control.submenu);
      if (it == submenus.end()) continue;
      parent = it->second;
    }
    const QString name = QString::fromStdString(control.name);
    const QString caption = QString::fromStdString(control.caption);
    // A control becomes a submenu when any control, visible or not, names it as its holder.
    const bool hasItems =
        std::any_of(controls_.begin(), controls_.end(),
                    [&](const MenuControl& c) { return c.submenu == control.name; });
    QAction* action = nullptr;
    if (hasItems) {
      // Each submenu is a child of the menu it sits in, so deleting the popup deletes its submenus
      // too.
      auto* submenu = new ui::OwnerDrawnMenu(parent);
      submenu->setObjectName(name);
      submenu->setTitle(caption);
      parent->addMenu(submenu);
      submenus[control.name] = submenu;
      action = submenu->menuAction();
    } else {
      action = parent->addAction(caption);
      // A control without an action, such as the sidebar or an entry whose caption starts with
      // "-", is still added but triggers nothing.
      if (control.onClick)
        connect(action, &QAction::triggered, this, GuardedSlot(control.name, control.onClick));
    }
    action->setObjectName(name);
  }
  return popup;
}

void TrayMenu::AddTrayIcon() {
  trayIcon_.show();
  trayIconShown_ = true;
}

void TrayMenu::RemoveTrayIcon() {
  trayIcon_.hide();
  trayIconShown_ = false;
}

void TrayMenu::OnTrayActivated(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    // A left click arrives as Trigger and a right click as Context; double clicks and middle
    // clicks are ignored.
    case QSystemTrayIcon::Trigger: OnTrayIconMessage(LeftButtonDown); break;
    case QSystemTrayIcon::Context: OnTrayIconMessage(RightButtonUp); break;
    default: break;
  }
}

void TrayMenu::OnTrayIconMessage(int message) {
  // While the icon is removed, as after the exit command, any click reported for it does nothing.
  if (!trayIconShown_) return;
  if (message != LeftButtonDown && message != RightButtonUp) return;
  // The modal window holds the program: it is what a click brings forward, also when it has
  // been covered (it is in no task bar).
  if (QWidget* modal = QApplication::activeModalWidget()) {
    ui::BringForward(*modal);
    return;
  }
  // The popup's exec runs a nested event loop, so a second click can reach this point while it is
  // open; menuOpen_ stops that click from opening a second popup.
  if (menuOpen_) return;  // the popup is already up
  const ScopedValue open(menuOpen_, true);
  // The popup goes through deleteLater when this scope ends, even when the runner throws, so it
  // outlives any of its handlers still on the stack.
  const std::unique_ptr<QMenu, LaterDeleter> popup(BuildPopup());
  popupRunner_(*popup);
}

void TrayMenu::OnSoundClicked() {
  // With the "on" icon the text becomes "Turn all sounds on" and the icon becomes 11; with 11 the
  // value is set to 9, so the text is "Turn all sounds off" and the icon becomes 10.
  int32_t icon = ui::GetCaptionIcon(CaptionOf("KES_MENU_SOUND"));
  if (icon == SoundsOffIcon) icon = SoundsOnIcon - 1;  // so that the step below lands on "on"
  const char* text = icon == SoundsOnIcon ? "Turn all sounds on" : "Turn all sounds off";
  SetCaption("KES_MENU_SOUND",
             ui::MakeItemCaption(text, static_cast<int16_t>(icon + 1), 0, false, ""));
}

void TrayMenu::OnExitClicked() {
  // Both steps run before exit_, which by default ends the program through the end service.
  RemoveTrayIcon();
  ui::UnsubclassMenus(*this);
  // At once, also during a scan: the run is abandoned where it stands, and the other windows
  // go without their closing steps.
  exit_();
}

}  // namespace kestrelon::gui
