/*
 * Drives a platform's command-string interface to play CD audio, WAVE, MIDI and AVI media, move
 * the CD door and set four mixer volumes. Most public calls run inside Guarded, which turns a
 * thrown failure into a warning, a number in lastError_ and a fallback result. They send their
 * commands through Command or Query, which report failing answer codes. Each command names the
 * current alias deviceId_, and aliases_ keeps every alias set so the destructor can end them all.
 * Resource media are first written to a file by ExtractFromRES, and mediaOpen_ tells each play
 * call whether an earlier medium must be ended first.
 */
#include "mci.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <exception>

#include "mci_error_text.h"

namespace kestrelon::ui {
namespace {

// These are the lines the constructor asks the platform for; each is stored under its integer
// value in volumes_ and volumeFound_.
constexpr MixerLine AllLines[] = {MixerLine::Speakers, MixerLine::WaveOut, MixerLine::Synthesizer,
                                  MixerLine::CompactDisc};

// A failure without a number of its own.
constexpr int32_t UnnumberedFailure = 1;

// Besides MciOk, the invalid-device-name and duplicate-alias codes count as success, so Command
// and Query hand back the answer text and report nothing for them.
bool Succeeded(uint32_t code) {
  return code == MciOk || code == MciInvalidDeviceName || code == MciDuplicateAlias;
}

// Builds the key an extraction is remembered under, the type and id joined by a bar: ("WAVE", 101)
// gives "WAVE|101".
QString ResourceKey(const QString& type, int32_t id) {
  return type + QLatin1Char('|') + QString::number(id);
}

// Rounds halves to the even neighbour.
int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace

cMCI::cMCI(MciPlatform& platform) : platform_(platform) {
  // A machine without a mixer is no error: the volumes then keep their zero limits.
  mixerOpen_ = platform_.OpenMixer();
  if (!mixerOpen_) return;
  // A line whose control is not found keeps the zeroed VolumeControl and a false found flag, so
  // SetVolume skips it and its Max and Min getters answer 0.
  for (MixerLine line : AllLines) {
    if (std::optional<VolumeControl> control = platform_.FindVolumeControl(line)) {
      volumes_[static_cast<int>(line)] = *control;
      volumeFound_[static_cast<int>(line)] = true;
    }
  }
}

// Makes each alias ever set the current one in turn and stops and closes it, a duplicate as often
// as it was added; closing_ makes EndCommand send without judging the answer. Only files that
// MakeTempFile made are deleted, so a file extracted to a caller's path stays.
cMCI::~cMCI() {
  closing_ = true;
  for (const QString& alias : QStringList(aliases_)) {
    deviceId_ = alias;
    MCI_Stop();
    MCI_Close();
  }
  for (const ExtractedFile& file : extracted_) {
    if (file.temporary) QFile::remove(file.path);
  }
  if (mixerOpen_) platform_.CloseMixer();
  extracted_.clear();
  aliases_.clear();
}

template <typename T>
T cMCI::Guarded(const char* source, T failed, const std::function<T()>& body) {
  int32_t number = UnnumberedFailure;
  QString description;
  try {
    return body();
  } catch (const MciFailure& failure) {
    number = failure.Number();
    description = QString::fromUtf8(failure.what());
  } catch (const std::exception& failure) {
    description = QString::fromUtf8(failure.what());
  }
  lastError_ = number;
  Warn(QStringLiteral("cMCI.%1 just encountered the following error :\n\nError Number = %2\n"
                      "Error Description = %3")
           .arg(QString::fromLatin1(source))
           .arg(number)
           .arg(description),
       QStringLiteral("  Error  -  ") + description);
  return failed;
}

void cMCI::Warn(const QString& text, const QString& title) {
  // showErrors_ starts false, so by default every warning in this class stays silent.
  if (showErrors_) platform_.ShowWarning(text, title);
}

bool cMCI::Command(const QString& command) { return Query(command).has_value(); }

// A failing answer is reported through MCI_GetErrorMsg but leaves lastError_ untouched.
std::optional<QString> cMCI::Query(const QString& command) {
  MciAnswer answer = platform_.SendString(command);
  if (Succeeded(answer.code)) return answer.text;
  MCI_GetErrorMsg(answer.code);
  return std::nullopt;
}

void cMCI::MCI_GetErrorMsg(uint32_t mciSendStringResult) {
  if (std::optional<QString> text = MciErrorText(mciSendStringResult)) {
    Warn(QStringLiteral("The mciSendString function encountered the following error :\n\n") + *text,
         QStringLiteral("  Multimedia Error Occured"));
  } else {
    Warn(QStringLiteral("The mciSendString function encountered an unspecified error."),
         QStringLiteral("  Unspecified Error Occured"));
  }
}

void cMCI::MCI_CDDisplayFormat(const QString& newValue) {
  // The value is checked without regard to case: "MSF" is accepted, sent as "msf" and stored as
  // "MSF", and MCI_PlayCDAudio lowers it again when it opens a disc.
  Guarded<bool>("MCI_CDDisplayFormat", false, [&] {
    const QString upper = newValue.toUpper();
    if (upper != QLatin1String("M") && upper != QLatin1String("MSF") &&
        upper != QLatin1String("TMSF")) {
      Warn(QStringLiteral("MCI_CDDisplayFormat value can only be one of the following:\n\n"
                          "'m'  =  Milliseconds\n'msf'  =  Min, Sec, Frame\n"
                          "'tmsf'  =  Track, Min, Sec, Frame"),
           QStringLiteral("  Invalid Property"));
      // A refused value resets the stored format to "m" without telling the device.
      cdDisplayFormat_ = QStringLiteral("m");
      return false;
    }
    // If the device refuses the format, the stored format stays as it was.
    if (!Command(QStringLiteral("set ") + deviceId_ + QStringLiteral(" time format ") +
                 newValue.toLower()))
      return false;
    cdDisplayFormat_ = newValue;
    return true;
  });
}

int16_t cMCI::MCI_CDNumberOfTracks() {
  // A failed query or a blank answer gives 0, and " 12 " gives 12. An answer that is not a number,
  // or one outside the int16 range, throws, so Guarded reports it and keeps 13 in MCI_LastError.
  return Guarded<int16_t>("MCI_CDNumberOfTracks", 0, [&]() -> int16_t {
    std::optional<QString> answer =
        Query(QStringLiteral("status ") + deviceId_ + QStringLiteral(" number of tracks"));
    if (!answer || answer->trimmed().isEmpty()) return 0;
    bool ok = false;
    const short tracks = answer->trimmed().toShort(&ok);
    if (!ok) throw MciFailure(13, "Type mismatch");
    return tracks;
  });
}

QString cMCI::MCI_CDStatus() {
  // Answers "Ready" when the ready query says true in any case, otherwise whatever the mode query
  // answers; a failed query gives an empty string.
  return Guarded<QString>("MCI_CDStatus", QString(), [&]() -> QString {
    std::optional<QString> ready =
        Query(QStringLiteral("status ") + deviceId_ + QStringLiteral(" ready"));
    if (!ready) return {};
    if (ready->toUpper() == QLatin1String("TRUE")) return QStringLiteral("Ready");
    return Query(QStringLiteral("status ") + deviceId_ + QStringLiteral(" mode"))
        .value_or(QString());
  });
}

QString cMCI::MCI_CDPosition(bool returnTrackPos, int16_t currentTrack) {
  return Guarded<QString>("MCI_CDPosition", QString(), [&]() -> QString {
    QString command = QStringLiteral("status ") + deviceId_ + QStringLiteral(" position");
    // With returnTrackPos the command becomes, for example, "status TheDevice position track 3".
    if (returnTrackPos) command += QStringLiteral(" track ") + QString::number(currentTrack);
    return Query(command).value_or(QString());
  });
}

void cMCI::MCI_DeviceID(const QString& newValue) {
  if (newValue.isEmpty()) {
    Warn(
        QStringLiteral("Invalid Device ID Specified :\nYou can't specify BLANK as your Device ID."),
        QStringLiteral("  Invlid Device ID"));
    return;
  }
  // A new alias is appended even when aliases_ already holds it, and the previous alias is left
  // open until the destructor ends it.
  deviceId_ = newValue;
  aliases_.append(newValue);
}

void cMCI::SetVolume(MixerLine line, int32_t value) {
  // A line without a volume control has nothing to write to.
  if (!volumeFound_[static_cast<int>(line)]) return;
  const VolumeControl& control = Control(line);
  // The upper bound is raised to the minimum when a control reports a maximum below it, since
  // std::clamp needs low <= high; with limits 0 and 65535, 70000 becomes 65535 and -5 becomes 0.
  const int32_t clamped =
      std::clamp(value, control.minimum, std::max(control.minimum, control.maximum));
  Guarded<bool>("MCI_Volume", false, [&] {
    platform_.SetControlValue(line, control, static_cast<uint32_t>(clamped));
    return true;
  });
}

bool cMCI::DoorCommand(bool open) {
  // The CD-ROM check only stops the call while errors are shown; with showErrors_ off, the door
  // command is sent even when no drive answers CD-ROM.
  if (CheckForCDROM() == 0 && showErrors_) {
    Warn(QStringLiteral("There were no CD-ROM drives detected on your machine.\n") +
             (open ? QStringLiteral("Can't open CD-ROM door.")
                   : QStringLiteral("Can't close CD-ROM door.")),
         open ? QStringLiteral("  No CD-ROM To Open") : QStringLiteral("  No CD-ROM To Close"));
    return false;
  }
  // Before the door opens, whatever is open under the current alias is stopped and closed.
  if (open) StopAndClose();
  // The command names the cdaudio device, not the current alias.
  const MciAnswer answer =
      platform_.SendString(open ? QStringLiteral("Set cdaudio door open wait")
                                : QStringLiteral("Set cdaudio door closed wait"));
  // Only MciOk counts as success here, unlike Succeeded, which accepts two more codes.
  if (answer.code == MciOk) return true;
  MCI_GetErrorMsg(answer.code);
  return false;
}

bool cMCI::MCI_CDDoorOpen() {
  return Guarded<bool>("MCI_CDDoorOpen", false, [&] { return DoorCommand(true); });
}

bool cMCI::MCI_CDDoorClose() {
  return Guarded<bool>("MCI_CDDoorClose", false, [&] { return DoorCommand(false); });
}

bool cMCI::MCI_PlayCDAudio(int16_t trackToPlay, const QString& cdDriveLetter) {
  return Guarded<bool>("MCI_PlayCDAudio", false, [&] {
    if (!cdDriveLetter.isEmpty()) {
      // The letter goes into a command string, so anything but one letter is refused whether
      // or not it is reported.
      if (cdDriveLetter.size() > 1 || !cdDriveLetter[0].isLetter()) {
        Warn(QStringLiteral("Invalid CD-ROM drive specified to play."),
             QStringLiteral("  Invalid CD-ROM Drive"));
        return false;
      }
      // Like the door check, this refusal only applies while errors are shown.
      if (CheckDriveType(cdDriveLetter) != QLatin1String("CD-ROM") && showErrors_) {
        Warn(QStringLiteral("Drive letter specified is not a CD-ROM drive."),
             QStringLiteral("  Invalid CD-ROM Drive"));
        return false;
      }
    }
    // Failures while ending the current alias are reported but do not stop the play.
    StopAndClose();
    // For "D" this gives "open d: type cdaudio alias TheDevice".
    const QString open = cdDriveLetter.isEmpty()
                             ? QStringLiteral("open cdaudio alias ") + deviceId_
                             : QStringLiteral("open ") + cdDriveLetter.toLower() +
                                   QStringLiteral(": type cdaudio alias ") + deviceId_;
    if (!Command(open)) return false;
    // The flag is set as soon as the open succeeds, so a later CloseOpenMedia ends this disc even
    // if the play below fails.
    mediaOpen_ = true;
    // The format and track-count commands bypass Command, so their failures are not reported; a
    // blank or non-numeric count becomes 0.
    platform_.SendString(QStringLiteral("set ") + deviceId_ + QStringLiteral(" time format ") +
                         cdDisplayFormat_.toLower());
    const QString count =
        platform_
            .SendString(QStringLiteral("status ") + deviceId_ + QStringLiteral(" number of tracks"))
            .text.trimmed();
    const int tracks = count.isEmpty() ? 0 : count.toInt();
    QString play = QStringLiteral("play ") + deviceId_ + QStringLiteral(" from ");
    // With 10 tracks, asking for 12 plays from track 10, asking for 1 or 10 sends only the start,
    // and asking for 4 sends "from 4 to 5".
    if (tracks < trackToPlay) {
      play += QString::number(tracks);
    } else if (trackToPlay == 1 || trackToPlay == tracks) {
      play += QString::number(trackToPlay);
    } else {
      play +=
          QString::number(trackToPlay) + QStringLiteral(" to ") + QString::number(trackToPlay + 1);
    }
    return Command(play);
  });
}

bool cMCI::StopAndClose() {
  // Stop is sent before close, and close is sent even when stop fails; putting stopped first in
  // the return would skip close after a failed stop.
  const bool stopped = MCI_Stop();
  return MCI_Close() && stopped;
}

void cMCI::CloseOpenMedia() {
  if (!mediaOpen_) return;
  StopAndClose();
  mediaOpen_ = false;
}

bool cMCI::CheckFileExists(const QString& path) {
  // QFileInfo::exists is true for any existing entry, a folder included.
  if (QFileInfo::exists(path)) return true;
  Warn(path + QStringLiteral("\n\nThe specified file does not exist."),
       QStringLiteral("  File Not Found"));
  return false;
}

bool cMCI::PlayMedia(const QString& device, const QString& file, const QString& playOptions,
                     const AviPlacement* avi) {
  // The device and file are joined by "!", as in "open waveaudio!/tmp/a.wav alias TheDevice".
  QString open = QStringLiteral("open ") + device + QLatin1Char('!') + file +
                 QStringLiteral(" alias ") + deviceId_;
  if (avi && avi->playInObject) {
    open +=
        QStringLiteral(" parent ") + QString::number(avi->parent) + QStringLiteral(" style child");
  }
  if (!Command(open)) return false;
  // As in MCI_PlayCDAudio, the flag is set before the play, so a failed play is still ended by the
  // next call.
  mediaOpen_ = true;
  if (!Command(QStringLiteral("play ") + deviceId_ + playOptions)) return false;
  if (avi) PlaceVideoWindow(file, *avi);
  return true;
}

void cMCI::PlaceVideoWindow(const QString& file, const AviPlacement& avi) {
  // The window is looked up by the file's last path part, then by the AVIWnd class; a video played
  // inside a parent object is left where it is.
  std::optional<WindowId> window = platform_.FindWindowByTitle(file.section(QLatin1Char('/'), -1));
  if (!window) window = platform_.FindWindowByClass(QStringLiteral("AVIWnd"));
  if (!window || avi.playInObject) return;
  if (!avi.windowName.isEmpty()) platform_.SetWindowTitle(*window, avi.windowName);
  if (avi.center) {
    const QRect rect = platform_.WindowRect(*window);
    const QSize screen = platform_.ScreenSize();
    // Centres the window: on a 1920 x 1080 screen, a 321 x 240 window goes to x = 799.5, rounded
    // to 800, and y = 420.
    platform_.MoveWindow(*window, RoundHalfEven((screen.width() - rect.width()) / 2.0),
                         RoundHalfEven((screen.height() - rect.height()) / 2.0));
  }
}

bool cMCI::PlayFromResource(const char* source, const QString& resType, int32_t resId,
                            const QString& device, const QString& playOptions,
                            const AviPlacement* avi) {
  return Guarded<bool>(source, false, [&] {
    // The earlier medium is ended before extraction; ExtractFromRES runs in its own Guarded call,
    // so it reports its failures under its own name and answers false.
    CloseOpenMedia();
    if (!ExtractFromRES(resType, resId, QString())) return false;
    return PlayMedia(device, currentMedia_, playOptions, avi);
  });
}

bool cMCI::PlayFromFile(const char* source, const QString& path, const QString& device,
                        const QString& playOptions, const AviPlacement* avi) {
  return Guarded<bool>(source, false, [&] {
    CloseOpenMedia();
    if (!CheckFileExists(path)) return false;
    return PlayMedia(device, path, playOptions, avi);
  });
}

bool cMCI::MCI_PlayWAVE_RES(const QString& resType, int32_t resId) {
  return PlayFromResource("MCI_PlayWAVE_RES", resType, resId, QStringLiteral("waveaudio"),
                          QStringLiteral(" notify"), nullptr);
}

bool cMCI::MCI_PlayWAVE_File(const QString& waveFilePath) {
  return PlayFromFile("MCI_PlayWAVE_File", waveFilePath, QStringLiteral("waveaudio"),
                      QStringLiteral(" notify"), nullptr);
}

bool cMCI::MCI_PlayMIDI_RES(const QString& resType, int32_t resId) {
  return PlayFromResource("MCI_PlayMIDI_RES", resType, resId, QStringLiteral("sequencer"),
                          QStringLiteral(" notify"), nullptr);
}

bool cMCI::MCI_PlayMIDI_File(const QString& midiFilePath) {
  return PlayFromFile("MCI_PlayMIDI_File", midiFilePath, QStringLiteral("sequencer"),
                      QStringLiteral(" notify"), nullptr);
}

bool cMCI::MCI_PlayAVI_RES(const QString& resType, int32_t resId, const QString& windowName,
                           bool centerWindow, bool playInObject, WindowId parentObjectHandle) {
  const AviPlacement avi{windowName, centerWindow, playInObject, parentObjectHandle};
  return PlayFromResource("MCI_PlayAVI_RES", resType, resId, QStringLiteral("AVIvideo"),
                          QStringLiteral(" wait"), &avi);
}

bool cMCI::MCI_PlayAVI_File(const QString& aviFilePath, const QString& windowName,
                            bool centerWindow, bool playInObject, WindowId parentObjectHandle) {
  const AviPlacement avi{windowName, centerWindow, playInObject, parentObjectHandle};
  return PlayFromFile("MCI_PlayAVI_File", aviFilePath, QStringLiteral("AVIvideo"),
                      QStringLiteral(" notify repeat"), &avi);
}

bool cMCI::MCI_Pause() {
  return Guarded<bool>("MCI_Pause", false,
                       [&] { return Command(QStringLiteral("pause ") + deviceId_); });
}

bool cMCI::MCI_Resume() {
  return Guarded<bool>("MCI_Resume", false,
                       [&] { return Command(QStringLiteral("resume ") + deviceId_); });
}

bool cMCI::EndCommand(const char* source, const QString& verb) {
  return Guarded<bool>(source, false, [&] {
    mediaOpen_ = false;
    const QString command = verb + deviceId_;
    // While the instance goes away every alias is ended whatever it answers.
    if (closing_) {
      platform_.SendString(command);
      return true;
    }
    return Command(command);
  });
}

bool cMCI::MCI_Stop() { return EndCommand("MCI_Stop", QStringLiteral("stop ")); }

bool cMCI::MCI_Close() { return EndCommand("MCI_Close", QStringLiteral("close ")); }

QString cMCI::MakeTempFile() {
  // mkstemp replaces the six X characters inside the buffer itself and creates the file, so no
  // other call gets the same name. The descriptor is closed at once, and ExtractFromRES reopens
  // the empty file by name.
  QByteArray pattern = QFile::encodeName(platform_.TempFolder() + QStringLiteral("/MCIXXXXXX"));
  const int fd = mkstemp(pattern.data());
  // It is thrown rather than returned, so the guarded caller reports it as number 75.
  if (fd < 0) throw MciFailure(75, "Path/File access error");
  ::close(fd);
  return QFile::decodeName(pattern);
}

bool cMCI::ExtractFromRES(const QString& resType, int32_t resId, const QString& fileToExtractTo) {
  return Guarded<bool>("ExtractFromRES", false, [&] {
    if (resType.isEmpty()) {
      Warn(QStringLiteral(
               "No type name has been specified.  Can't retrieve the file from the resource."),
           QStringLiteral("  No File Specified To Extract"));
      return false;
    }
    const QString key = ResourceKey(resType, resId);
    // An earlier extraction of the same type and id whose file still exists is reused, even when
    // fileToExtractTo names another target. Splitting at the last bar keeps a type that holds a
    // bar intact: "A|B|7" splits into "A|B" and "7".
    for (const ExtractedFile& file : extracted_) {
      const qsizetype bar = file.key.lastIndexOf(QLatin1Char('|'));
      if (file.key.left(bar) == resType && file.key.mid(bar + 1) == QString::number(resId) &&
          QFileInfo::exists(file.path)) {
        currentMedia_ = file.path;
        return true;
      }
    }
    // The resource is read before any file is made, so a missing one leaves nothing behind.
    std::optional<QByteArray> bytes = platform_.LoadResource(resType, resId);
    // A missing resource throws 326, which Guarded reports.
    if (!bytes) throw MciFailure(326, "Resource with the specified name or ID not found");
    const bool temporary = fileToExtractTo.isEmpty();
    // An empty target asks for a fresh temporary file, which the destructor deletes.
    const QString target = temporary ? MakeTempFile() : fileToExtractTo;
    QFile out(target);
    // Written from the first byte; a longer file that was there keeps its tail.
    if (!out.open(QIODevice::ReadWrite) || out.write(*bytes) != bytes->size()) {
      out.close();
      if (temporary) QFile::remove(target);  // our own empty file, never to be used
      throw MciFailure(75, "Path/File access error");
    }
    // Only a written file is remembered: a later call must not take a failed target (a
    // folder, say) for its media.
    extracted_.push_back({target, key, temporary});
    currentMedia_ = target;
    return true;
  });
}

int16_t cMCI::CheckForCDROM() {
  int16_t count = 0;
  // Asks the platform about each of the 26 letters A to Z and counts those whose code is 5.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (CheckDriveType(QString(QLatin1Char(letter))) == QLatin1String("CD-ROM")) ++count;
  }
  return count;
}

QString cMCI::CheckDriveType(const QString& driveLetter) {
  // Any string that is not exactly one character is refused, but a single non-letter still goes to
  // the platform.
  if (driveLetter.size() != 1) return QStringLiteral("Invalid Drive Letter");
  switch (platform_.DriveType(driveLetter[0])) {
    case 0:
    case 1: return QStringLiteral("Unknown");
    case 2: return QStringLiteral("Removable");
    case 3: return QStringLiteral("Fixed");
    case 4: return QStringLiteral("Remote");
    case 5: return QStringLiteral("CD-ROM");
    // Any other code gives an empty string.
    default: return {};
  }
}

}  // namespace kestrelon::ui
