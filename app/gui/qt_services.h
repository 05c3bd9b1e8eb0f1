// Binds the scan pipeline's seams to the program's windows: sounds through QSoundEffect,
// message boxes through QMessageBox, the virus dialog, and "serve pending events".
#ifndef KESTRELON_APP_GUI_QT_SERVICES_H
#define KESTRELON_APP_GUI_QT_SERVICES_H

#include <string>

#include "scan_services.h"

namespace kestrelon::gui {

class QtSoundPlayer : public SoundPlayer {
 public:
  void PlayWave(WaveSoundId id, PlayMode mode) override;
};

class QtMessageBoxes : public MessageBoxes {
 public:
  MessageAnswer Show(const std::string& text, const std::string& title,
                     MessageButtons buttons) override;
};

class QtVirusDialog : public VirusDialog {
 public:
  bool ShowModal(const VirusDialogData& data) override;
};

class QtEventPump : public EventPump {
 public:
  void ServePendingEvents() override;
};

// Puts the Qt services and the ZIP archive scanner into the pipeline's slots (the scan panel and
// the drag-scan window bind themselves while they are open).
void BindQtServices();

}  // namespace kestrelon::gui

#endif
