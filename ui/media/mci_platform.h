// The platform services the media class drives: the command-string device layer, the audio
// mixer, drive types, program resources, the video window and message boxes. The program's
// implementation sits on Qt Multimedia (qt_mci_platform.h); tests replace it with a fake.
#ifndef KESTRELON_UI_MEDIA_MCI_PLATFORM_H
#define KESTRELON_UI_MEDIA_MCI_PLATFORM_H

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace kestrelon::ui {

// Answer codes of the command layer that the class itself tells apart.
enum MciCode : uint32_t {
  MciOk = 0,
  MciInvalidDeviceName = 263,   // the alias is not open: a stop or close that had nothing to do
  MciDeviceNotInstalled = 306,  // what this platform cannot do
  MciDuplicateAlias = 289,      // the alias is still open: an open that finds its media there
};

struct MciAnswer {
  uint32_t code = MciOk;
  QString text;  // at most 255 characters
};

// The four mixer lines whose volume the class sets.
enum class MixerLine { Speakers, WaveOut, Synthesizer, CompactDisc };

struct VolumeControl {
  uint32_t id = 0;
  int32_t minimum = 0;
  int32_t maximum = 0;
};

using WindowId = uintptr_t;

// A failure of a platform call that a method catches and reports with its number.
class MciFailure : public std::runtime_error {
 public:
  MciFailure(int32_t number, const std::string& description)
      : std::runtime_error(description), number_(number) {}
  int32_t Number() const { return number_; }

 private:
  int32_t number_;
};

class MciPlatform {
 public:
  virtual ~MciPlatform() = default;

  // One command string; no notification window.
  virtual MciAnswer SendString(const QString& command) = 0;

  virtual bool OpenMixer() = 0;
  virtual std::optional<VolumeControl> FindVolumeControl(MixerLine line) = 0;
  virtual void SetControlValue(MixerLine line, const VolumeControl& control, uint32_t value) = 0;
  virtual void CloseMixer() = 0;

  // The drive-type code of a drive letter's root (0 unknown, 1 no such root, 2 removable,
  // 3 fixed, 4 remote, 5 CD-ROM, 6 RAM disk).
  virtual int DriveType(QChar letter) = 0;

  // The folder in which files extracted from resources are made.
  virtual QString TempFolder() = 0;
  // A resource of the program by type and id; nullopt when there is none.
  virtual std::optional<QByteArray> LoadResource(const QString& type, int32_t id) = 0;

  virtual std::optional<WindowId> FindWindowByTitle(const QString& title) = 0;
  virtual std::optional<WindowId> FindWindowByClass(const QString& className) = 0;
  virtual void SetWindowTitle(WindowId window, const QString& title) = 0;
  virtual QRect WindowRect(WindowId window) = 0;
  virtual void MoveWindow(WindowId window, int left, int top) = 0;
  virtual QSize ScreenSize() = 0;

  // A message box with the warning icon and an OK button.
  virtual void ShowWarning(const QString& text, const QString& title) = 0;
};

}  // namespace kestrelon::ui

#endif
