// Binds the scan pipeline's seams to the program's windows: sounds through QSoundEffect,
// message boxes through QMessageBox, the virus dialog, and "serve pending events" on a frame
// clock. A synchronous sound and the virus dialog serve what is pending first.
#ifndef KESTRELON_APP_GUI_QT_SERVICES_H
#define KESTRELON_APP_GUI_QT_SERVICES_H

#include <chrono>
#include <optional>
#include <string>

#include "app/core/scan_services.h"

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

// Serves pending events at most once a frame, and at once when asked.
class QtEventPump : public EventPump {
 public:
  static constexpr std::chrono::milliseconds Frame{16};  // 60 a second: no one sees the gap

  explicit QtEventPump(std::chrono::milliseconds frame = Frame) : frame_(frame) {}
  void ServePendingEvents() override;
  void ServePendingEventsNow() override;

 private:
  std::chrono::milliseconds frame_;
  std::optional<std::chrono::steady_clock::time_point> lastServed_;
};

// Puts the Qt services and the ZIP archive scanner into the pipeline's slots (the scan panel and
// the drag-scan window bind themselves while they are open).
void BindQtServices();

}  // namespace kestrelon::gui

#endif
