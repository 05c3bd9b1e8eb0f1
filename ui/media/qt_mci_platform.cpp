/*
 * Serves the media platform with Qt Multimedia. SendString splits a command string by blanks and
 * dispatches on its first word. Open parses the type, file, alias and optional parent, then stores
 * a Device holding a player, an audio output and, for video, a widget in devices_ under the alias.
 * Later verbs find that Device by alias, and Play can block in an event loop until playback ends,
 * fails or a time limit passes. Window calls map a native id back to a widget of this application,
 * and resources map to Qt resource paths.
 */
#include "qt_mci_platform.h"

#include <QApplication>
#include <QAudioOutput>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QMessageBox>
#include <QScreen>
#include <QUrl>
#include <QVideoWidget>

#include "ui/widgets/event_wait.h"

namespace kestrelon::ui {
namespace {

// Same numbers as the "Unrecognized Command" and "File Not Found" rows of the error text table.
constexpr uint32_t UnrecognizedCommand = 261;
constexpr uint32_t FileNotFound = 275;

// How long a waiting play may take past the length of its media: a machine without audio or
// video output must never hang here.
constexpr int WaitMargin = 2000;
// Used when the player reports no positive duration, which can happen when Play runs before the
// media's length is known.
constexpr int WaitWhenLengthUnknown = 30000;

// Gives null for an id that is not a widget of this application, so every caller checks the
// result.
QWidget* Widget(WindowId window) { return QWidget::find(static_cast<WId>(window)); }

}  // namespace

// Destruction stops the player and detaches its video output before the widget is deleted. A
// QPointer that is already null, because a parent widget destroyed the video widget first, makes
// the delete a no-op.
struct QtMciPlatform::Device {
  std::unique_ptr<QMediaPlayer> player;
  std::unique_ptr<QAudioOutput> audio;
  QPointer<QVideoWidget> video;

  ~Device() {
    if (player) {
      player->stop();
      player->setVideoOutput(nullptr);
    }
    delete video.data();
  }
};

QtMciPlatform::QtMciPlatform() = default;
QtMciPlatform::~QtMciPlatform() = default;

// The verb is the first blank-separated word, compared in lower case; the alias is the second
// word, matched case-sensitively as the map key; rest is everything after the second blank. "set
// cdaudio" is answered before the alias lookup because no device ever exists under that name.
MciAnswer QtMciPlatform::SendString(const QString& command) {
  const QString verb = command.section(QLatin1Char(' '), 0, 0).toLower();
  if (verb == QLatin1String("open")) return Open(command);
  if (verb == QLatin1String("set") &&
      command.section(QLatin1Char(' '), 1, 1).toLower() == QLatin1String("cdaudio")) {
    return {MciDeviceNotInstalled, {}};
  }
  const QString alias = command.section(QLatin1Char(' '), 1, 1);
  const QString rest = command.section(QLatin1Char(' '), 2);
  auto found = devices_.find(alias);
  if (found == devices_.end()) {
    const bool known =
        QStringList{"play", "pause", "resume", "stop", "close", "status", "set"}.contains(verb);
    // A known verb on an alias that is not open gives MciInvalidDeviceName (263), which the caller
    // reads as "nothing to do"; any other word gives UnrecognizedCommand.
    return {known ? MciInvalidDeviceName : UnrecognizedCommand, {}};
  }
  // The copied shared_ptr keeps the Device alive for the whole call, even if a nested close run
  // from Play's event loop erases its map entry.
  std::shared_ptr<Device> device = *found;
  if (verb == QLatin1String("play")) return Play(*device, rest);
  if (verb == QLatin1String("pause")) {
    device->player->pause();
    return {};
  }
  if (verb == QLatin1String("resume")) {
    // Only a paused player restarts, so resume on a stopped device does nothing.
    if (device->player->playbackState() == QMediaPlayer::PausedState) device->player->play();
    return {};
  }
  if (verb == QLatin1String("stop")) {
    device->player->stop();
    return {};
  }
  if (verb == QLatin1String("close")) {
    // Erasing drops the map's reference, and the Device destructor runs once the last shared_ptr
    // is gone.
    devices_.erase(found);
    return {};
  }
  if (verb == QLatin1String("status")) return Status(*device, rest);
  // Time formats belong to CD audio, which this platform does not serve.
  if (verb == QLatin1String("set")) return {MciDeviceNotInstalled, {}};
  return {UnrecognizedCommand, {}};
}

// Example: "open waveaudio!C:\a.wav alias snd" has its '!' at index 14, so type is mid(5, 9),
// which is "waveaudio", file runs from index 15 up to " alias ", and alias is "snd". Searching for
// the last " alias " lets a file path that itself contains " alias " still parse. No '!', or an
// alias placed before it, is the CD audio form, which this platform does not serve.
MciAnswer QtMciPlatform::Open(const QString& command) {
  // open <type>!<file> alias <alias>[ parent <handle> style child]
  const qsizetype bang = command.indexOf(QLatin1Char('!'));
  const qsizetype aliasAt = command.lastIndexOf(QLatin1String(" alias "));
  if (bang < 0 || aliasAt < bang) return {MciDeviceNotInstalled, {}};  // CD audio
  const QString type = command.mid(5, bang - 5).toLower();
  const QString file = command.mid(bang + 1, aliasAt - bang - 1);
  // 7 is the length of " alias ".
  QString alias = command.mid(aliasAt + 7);
  WindowId parent = 0;
  if (const qsizetype parentAt = alias.indexOf(QLatin1String(" parent ")); parentAt >= 0) {
    // 8 is the length of " parent ". The handle is the next word read as an unsigned decimal; text
    // that is not a number gives 0, meaning no parent, and "style child" is dropped.
    parent = alias.mid(parentAt + 8).section(QLatin1Char(' '), 0, 0).toULongLong();
    alias = alias.left(parentAt);
  }
  const bool video = type == QLatin1String("avivideo");
  if (!video && type != QLatin1String("waveaudio")) return {MciDeviceNotInstalled, {}};
  // This check comes before the file check, so an alias that is still open answers
  // MciDuplicateAlias even when the file has since gone.
  if (devices_.contains(alias)) return {MciDuplicateAlias, {}};
  if (!QFileInfo(file).isFile()) return {FileNotFound, {}};

  auto device = std::make_shared<Device>();
  device->player = std::make_unique<QMediaPlayer>();
  device->audio = std::make_unique<QAudioOutput>();
  device->player->setAudioOutput(device->audio.get());
  if (video) {
    // With no parent, or a parent id that is no widget, the video gets a top-level window. The
    // object name lets FindWindowByClass find it, and the file name as its title lets
    // FindWindowByTitle find it.
    device->video = new QVideoWidget(parent ? Widget(parent) : nullptr);
    device->video->setObjectName(QStringLiteral("AVIWnd"));
    device->video->setWindowTitle(QFileInfo(file).fileName());
    device->video->resize(320, 240);
    device->player->setVideoOutput(device->video.data());
  }
  device->player->setSource(QUrl::fromLocalFile(file));
  devices_.insert(alias, device);
  return {};
}

MciAnswer QtMciPlatform::Play(Device& device, const QString& options) {
  // Playing from a position is not served.
  if (options.startsWith(QLatin1String("from"))) return {MciDeviceNotInstalled, {}};
  QMediaPlayer& player = *device.player;
  // The loop count is set on every play, so a later play without "repeat" plays only once.
  player.setLoops(options.contains(QLatin1String("repeat")) ? QMediaPlayer::Infinite : 1);
  if (device.video) device.video->show();
  player.play();
  if (!options.contains(QLatin1String("wait"))) return {};

  ui::EventWait wait;
  const qint64 length = player.duration();
  // Example: 5000 ms of media gives a limit of 7000 ms. With "repeat wait" the player never stops,
  // so the wait ends only at this limit.
  const std::chrono::milliseconds limit(length > 0 ? static_cast<int>(length) + WaitMargin
                                                   : WaitWhenLengthUnknown);
  wait.EndOn(&player, &QMediaPlayer::playbackStateChanged,
             [&player] { return player.playbackState() == QMediaPlayer::StoppedState; });
  wait.EndOn(&player, &QMediaPlayer::errorOccurred);
  // If play left the player not playing, or in error, the signals above may never come, so the
  // wait is ended at once instead of running to the limit.
  if (player.playbackState() != QMediaPlayer::PlayingState ||
      player.error() != QMediaPlayer::NoError)
    wait.Done();
  // The outcome of the wait is discarded, so a waiting play answers OK even when it timed out.
  static_cast<void>(wait.Run(QEventLoop::AllEvents, limit));
  return {};
}

// "ready" is always true; "mode" maps the three playback states to words, and any other item is
// not served.
MciAnswer QtMciPlatform::Status(Device& device, const QString& item) {
  if (item == QLatin1String("ready")) return {MciOk, QStringLiteral("true")};
  if (item == QLatin1String("mode")) {
    switch (device.player->playbackState()) {
      case QMediaPlayer::PlayingState: return {MciOk, QStringLiteral("playing")};
      case QMediaPlayer::PausedState: return {MciOk, QStringLiteral("paused")};
      case QMediaPlayer::StoppedState: break;
    }
    return {MciOk, QStringLiteral("stopped")};
  }
  return {MciDeviceNotInstalled, {}};
}

QString QtMciPlatform::TempFolder() { return QDir::tempPath(); }

std::optional<QByteArray> QtMciPlatform::LoadResource(const QString& type, int32_t id) {
  // Example: type "X" and id 7 open ":/media/X/7".
  QFile resource(QStringLiteral(":/media/%1/%2").arg(type).arg(id));
  if (!resource.open(QIODevice::ReadOnly)) return std::nullopt;
  return resource.readAll();
}

// Only top-level widgets are searched, and the first exact title match wins.
std::optional<WindowId> QtMciPlatform::FindWindowByTitle(const QString& title) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->windowTitle() == title) return static_cast<WindowId>(window->winId());
  }
  return std::nullopt;
}

// The object name plays the part of a window class, for example "AVIWnd" set by Open.
std::optional<WindowId> QtMciPlatform::FindWindowByClass(const QString& className) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == className) return static_cast<WindowId>(window->winId());
  }
  return std::nullopt;
}

void QtMciPlatform::SetWindowTitle(WindowId window, const QString& title) {
  if (QWidget* widget = Widget(window)) widget->setWindowTitle(title);
}

QRect QtMciPlatform::WindowRect(WindowId window) {
  QWidget* widget = Widget(window);
  // frameGeometry includes the window frame; an unknown id gives an empty rectangle.
  return widget ? widget->frameGeometry() : QRect();
}

void QtMciPlatform::MoveWindow(WindowId window, int left, int top) {
  if (QWidget* widget = Widget(window)) widget->move(left, top);
}

QSize QtMciPlatform::ScreenSize() {
  QScreen* screen = QGuiApplication::primaryScreen();
  // With no primary screen the size is empty.
  return screen ? screen->geometry().size() : QSize();
}

void QtMciPlatform::ShowWarning(const QString& text, const QString& title) {
  QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
  // The box offers only OK, so the result of the modal run carries nothing and is dropped.
  static_cast<void>(RunModal(box));
}

}  // namespace kestrelon::ui
