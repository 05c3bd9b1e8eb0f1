// The media class's platform on Qt Multimedia: WAVE and AVI media play through QMediaPlayer, an
// AVI in a video window of its own or inside a parent widget. CD audio, the CD door, MIDI and
// the mixer have no service here and answer "device not installed" (or no mixer).
#ifndef KESTRELON_UI_MEDIA_QT_MCI_PLATFORM_H
#define KESTRELON_UI_MEDIA_QT_MCI_PLATFORM_H

#include <QMap>
#include <QPointer>
#include <memory>

#include "mci_platform.h"

class QAudioOutput;
class QMediaPlayer;
class QVideoWidget;

namespace kestrelon::ui {

class QtMciPlatform : public MciPlatform {
 public:
  QtMciPlatform();
  ~QtMciPlatform() override;

  MciAnswer SendString(const QString& command) override;

  bool OpenMixer() override { return false; }
  std::optional<VolumeControl> FindVolumeControl(MixerLine) override { return std::nullopt; }
  void SetControlValue(MixerLine, const VolumeControl&, uint32_t) override {}
  void CloseMixer() override {}

  // There are no drive letters here: every letter has no root.
  int DriveType(QChar) override { return 1; }
  QString TempFolder() override;
  // Resources are the Qt resources ":/media/<type>/<id>".
  std::optional<QByteArray> LoadResource(const QString& type, int32_t id) override;

  std::optional<WindowId> FindWindowByTitle(const QString& title) override;
  std::optional<WindowId> FindWindowByClass(const QString& className) override;
  void SetWindowTitle(WindowId window, const QString& title) override;
  QRect WindowRect(WindowId window) override;
  void MoveWindow(WindowId window, int left, int top) override;
  QSize ScreenSize() override;

  void ShowWarning(const QString& text, const QString& title) override;

 private:
  struct Device;
  MciAnswer Open(const QString& command);
  MciAnswer Play(Device& device, const QString& options);
  MciAnswer Status(Device& device, const QString& item);

  QMap<QString, std::shared_ptr<Device>> devices_;  // by alias
};

}  // namespace kestrelon::ui

#endif
