// cMCI: plays audio CDs and WAVE, MIDI and AVI media from files or from the program's resources,
// drives the CD door, sets four mixer volumes and turns command answer codes into messages. It
// speaks the command-string language of its platform (MciPlatform); whatever that platform
// cannot do answers "device not installed".
#ifndef KESTRELON_UI_MEDIA_MCI_H
#define KESTRELON_UI_MEDIA_MCI_H

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "mci_platform.h"

namespace kestrelon::ui {

class cMCI {
 public:
  explicit cMCI(MciPlatform& platform);
  ~cMCI();
  cMCI(const cMCI&) = delete;
  cMCI& operator=(const cMCI&) = delete;

  QString MCI_CDDisplayFormat() const { return cdDisplayFormat_; }
  void MCI_CDDisplayFormat(const QString& newValue);
  int16_t MCI_CDNumberOfTracks();
  QString MCI_CDStatus();
  QString MCI_CDPosition(bool returnTrackPos, int16_t currentTrack);
  int32_t MCI_LastError() const { return lastError_; }
  QString MCI_DeviceID() const { return deviceId_; }
  void MCI_DeviceID(const QString& newValue);
  bool MCI_ShowErrors() const { return showErrors_; }
  void MCI_ShowErrors(bool newValue) { showErrors_ = newValue; }

  void MCI_VolumeSystem(int32_t newValue) { SetVolume(MixerLine::Speakers, newValue); }
  int32_t MCI_VolumeSystem_Max() const { return Control(MixerLine::Speakers).maximum; }
  int32_t MCI_VolumeSystem_Min() const { return Control(MixerLine::Speakers).minimum; }
  void MCI_VolumeWAVE(int32_t newValue) { SetVolume(MixerLine::WaveOut, newValue); }
  int32_t MCI_VolumeWAVE_Max() const { return Control(MixerLine::WaveOut).maximum; }
  int32_t MCI_VolumeWAVE_Min() const { return Control(MixerLine::WaveOut).minimum; }
  void MCI_VolumeMIDI(int32_t newValue) { SetVolume(MixerLine::Synthesizer, newValue); }
  int32_t MCI_VolumeMIDI_Max() const { return Control(MixerLine::Synthesizer).maximum; }
  int32_t MCI_VolumeMIDI_Min() const { return Control(MixerLine::Synthesizer).minimum; }
  void MCI_VolumeCD(int32_t newValue) { SetVolume(MixerLine::CompactDisc, newValue); }
  int32_t MCI_VolumeCD_Max() const { return Control(MixerLine::CompactDisc).maximum; }
  int32_t MCI_VolumeCD_Min() const { return Control(MixerLine::CompactDisc).minimum; }

  void MCI_GetErrorMsg(uint32_t mciSendStringResult);

  bool MCI_CDDoorOpen();
  bool MCI_CDDoorClose();
  bool MCI_PlayCDAudio(int16_t trackToPlay, const QString& cdDriveLetter);
  bool MCI_PlayWAVE_RES(const QString& resType, int32_t resId);
  bool MCI_PlayWAVE_File(const QString& waveFilePath);
  bool MCI_PlayMIDI_RES(const QString& resType, int32_t resId);
  bool MCI_PlayMIDI_File(const QString& midiFilePath);
  bool MCI_PlayAVI_RES(const QString& resType, int32_t resId, const QString& windowName,
                       bool centerWindow, bool playInObject, WindowId parentObjectHandle);
  bool MCI_PlayAVI_File(const QString& aviFilePath, const QString& windowName, bool centerWindow,
                        bool playInObject, WindowId parentObjectHandle);
  bool MCI_Pause();
  bool MCI_Resume();
  bool MCI_Stop();
  bool MCI_Close();

  [[nodiscard]] bool ExtractFromRES(const QString& resType, int32_t resId,
                                    const QString& fileToExtractTo);
  int16_t CheckForCDROM();
  QString CheckDriveType(const QString& driveLetter);

  // Every alias used so far, in order, beginning with "TheDevice".
  const QStringList& Aliases() const { return aliases_; }
  // The file that the resource play methods open.
  const QString& CurrentMediaFile() const { return currentMedia_; }

 private:
  struct AviPlacement {
    QString windowName;
    bool center = false;
    bool playInObject = false;
    WindowId parent = 0;
  };
  struct ExtractedFile {
    QString path;
    QString key;
    bool temporary = false;  // made by us, so ours to delete
  };

  // Runs a method body; a failure it throws is reported, kept in MCI_LastError and answered
  // with `failed`.
  template <typename T>
  T Guarded(const char* source, T failed, const std::function<T()>& body);

  void Warn(const QString& text, const QString& title);
  // Sends a command and reports a failing answer; true on success.
  bool Command(const QString& command);
  // The answer text of a command, nullopt (reported) on failure.
  std::optional<QString> Query(const QString& command);
  // Stop or close: clears the media-open flag before it sends.
  bool EndCommand(const char* source, const QString& verb);
  bool StopAndClose();
  void CloseOpenMedia();
  bool CheckFileExists(const QString& path);
  bool PlayMedia(const QString& device, const QString& file, const QString& playOptions,
                 const AviPlacement* avi);
  bool PlayFromResource(const char* source, const QString& resType, int32_t resId,
                        const QString& device, const QString& playOptions, const AviPlacement* avi);
  bool PlayFromFile(const char* source, const QString& path, const QString& device,
                    const QString& playOptions, const AviPlacement* avi);
  void PlaceVideoWindow(const QString& file, const AviPlacement& avi);
  bool DoorCommand(bool open);
  QString MakeTempFile();

  const VolumeControl& Control(MixerLine line) const { return volumes_[static_cast<int>(line)]; }
  void SetVolume(MixerLine line, int32_t value);

  MciPlatform& platform_;
  QString deviceId_ = QStringLiteral("TheDevice");
  QStringList aliases_{QStringLiteral("TheDevice")};
  QString cdDisplayFormat_ = QStringLiteral("m");
  bool showErrors_ = false;
  int32_t lastError_ = 0;
  bool mediaOpen_ = false;
  bool closing_ = false;
  bool mixerOpen_ = false;
  VolumeControl volumes_[4] = {};
  bool volumeFound_[4] = {};
  std::vector<ExtractedFile> extracted_;
  QString currentMedia_;
};

}  // namespace kestrelon::ui

#endif
