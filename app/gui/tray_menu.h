// TrayMenu: the program's hidden main window. It owns the tray icon and the tray menu, whose
// items are kept as captions in the menu mark-up and turned into a popup each time it opens;
// the menu engine, attached to this window, draws that popup.
#ifndef KESTRELON_APP_GUI_TRAY_MENU_H
#define KESTRELON_APP_GUI_TRAY_MENU_H

#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "blocked_tray_click.h"
#include "ui/menu/menu_attachment.h"
#include "ui/menu/owner_drawn_menu.h"

namespace kestrelon::gui {

// The tray callback's mouse messages.
inline constexpr int MouseMove = 512;
inline constexpr int LeftButtonDown = 513;
inline constexpr int RightButtonUp = 517;

class TrayMenu : public QWidget {
  Q_OBJECT

 public:
  static constexpr char Caption[] = "Kestrelon AntiVirus TRZ";

  // One menu control: its name, caption and what a click does. Items of a submenu name it.
  struct MenuControl {
    std::string name;
    std::string caption;
    std::function<void()> onClick;
    std::string submenu;  // the control holding this one, or empty
    bool visible = true;
  };

  TrayMenu();
  ~TrayMenu() override;

  // Start-up step 3: the menu engine serves this window's menus from now on.
  void AttachMenuEngine();
  // Start-up steps 4 to 6: the sidebar, the default item and the sound item's captions.
  void PrepareCaptions();

  const std::string& CaptionOf(const std::string& control) const;
  void SetCaption(const std::string& control, std::string caption);
  MenuControl* Control(const std::string& name);

  // The image list MenuImages: icon n (1-based) of the captions.
  const std::vector<QIcon>& MenuImages() const { return menuImages_.Icons(); }

  // Builds the popup mnuMain from the captions as they stand, one item per visible control
  // with its caption as text and the sound submenu of the same kind; the engine reads the
  // mark-up when it opens. The caller owns it.
  ui::OwnerDrawnMenu* BuildPopup();

  void AddTrayIcon();
  void RemoveTrayIcon();
  bool TrayIconShown() const { return trayIconShown_; }

  // Form_MouseMove: the tray icon's callback, with the mouse message that happened over the
  // icon, arrives as the hidden form's mouse move. While a modal window is up, a click only
  // brings that window forward.
  void OnTrayIconMessage(int message);

  // Menu commands.
  void OnSoundClicked();  // KES_MENU_SOUND_Click: turns the sounds on or off
  // KES_MENU_EXIT_Click: the tray icon goes and the program ends at once. The live update's
  // hand-over ends the program through it too.
  void OnExitClicked();

  // Where the popup opens; tests replace it to look at the popup instead of running it.
  using PopupRunner = std::function<void(QMenu&)>;
  void SetPopupRunner(PopupRunner runner) { popupRunner_ = std::move(runner); }

  // What ends the process (tests replace it); the program's end by default.
  void SetExitHandler(std::function<void()> exit) { exit_ = std::move(exit); }

  QSystemTrayIcon& Icon() { return trayIcon_; }

 private:
  void OnTrayActivated(QSystemTrayIcon::ActivationReason reason);

  std::vector<MenuControl> controls_;
  ui::MenuIconList menuImages_;
  QSystemTrayIcon trayIcon_;
  BlockedTrayClickWatch blockedClicks_;
  bool trayIconShown_ = false;
  bool menuOpen_ = false;
  PopupRunner popupRunner_;
  std::function<void()> exit_;
};

}  // namespace kestrelon::gui

#endif
