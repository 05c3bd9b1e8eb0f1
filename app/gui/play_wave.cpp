#include "play_wave.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>
#include <memory>

#include "platform/boundary_guard.h"
#include "ui/widgets/event_wait.h"
#include "wave_length.h"

namespace kestrelon::gui {

namespace {

// The sound last started. It lives until the next one replaces it, so that an asynchronous
// sound goes on playing after PlayWave has returned.
std::unique_ptr<QSoundEffect>& SoundBuffer() {
  static std::unique_ptr<QSoundEffect> sound;
  return sound;
}

bool& Silenced() {
  static bool silenced = false;
  return silenced;
}

QString WavePath(int32_t id) { return QStringLiteral(":/wave/%1.wav").arg(id); }

// Waits until `done` or until `limit` has passed, serving timers and paints but no input, so
// that nothing the user does starts while the caller waits for its sound.
template <typename Done>
void WaitFor(std::chrono::milliseconds limit, QSoundEffect* sound, Done done) {
  ui::EventWait wait;
  wait.EndOn(sound, &QSoundEffect::statusChanged, done);
  wait.EndOn(sound, &QSoundEffect::playingChanged, done);
  if (done()) wait.Done();
  static_cast<void>(wait.Run(QEventLoop::ExcludeUserInputEvents, limit));
}

}  // namespace

void PlayWave(int32_t id, int32_t mode) {
  if (Silenced()) return;
  // With no output device nothing can play, and a synchronous play must not wait for a sound
  // that nobody hears: it returns at once, as the simple sound call does.
  if (QMediaDevices::defaultAudioOutput().isNull()) return;
  QFile file(WavePath(id));
  if (!file.open(QIODevice::ReadOnly)) return;
  const auto length = WaveLength(file.readAll());
  if (!length) return;

  auto& current = SoundBuffer();
  if (current) current->stop();
  auto sound = std::make_unique<QSoundEffect>();
  sound->setSource(QUrl(QStringLiteral("qrc") + WavePath(id)));
  current = std::move(sound);
  QSoundEffect* effect = current.get();

  // Loading is asynchronous; the sound starts as soon as it is ready.
  auto startWhenReady = GuardedSlot("PlayWave: start when loaded", [effect] {
    if (effect->status() == QSoundEffect::Ready && !effect->isPlaying()) effect->play();
  });
  if (effect->status() == QSoundEffect::Ready) {
    effect->play();
  } else {
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, startWhenReady,
                     Qt::SingleShotConnection);
  }
  if ((mode & PlayAsynchronous) != 0) return;

  QElapsedTimer clock;
  clock.start();
  const auto limit = *length + SynchronousMargin;
  WaitFor(limit, effect, [effect] {
    return effect->status() == QSoundEffect::Error || effect->status() == QSoundEffect::Ready;
  });
  const auto left = limit - std::chrono::milliseconds(clock.elapsed());
  if (effect->status() != QSoundEffect::Ready || left.count() <= 0) return;
  bool started = false;
  WaitFor(left, effect, [effect, &started] {
    started = started || effect->isPlaying();
    return effect->status() == QSoundEffect::Error || (started && !effect->isPlaying());
  });
}

bool WavePlaying() { return SoundBuffer() && SoundBuffer()->isPlaying(); }

void StopWave() {
  Silenced() = true;
  QSoundEffect* effect = SoundBuffer().get();
  if (!effect) return;
  effect->stop();
  // The sample loader must be idle before the process ends: a load still running then keeps
  // the multimedia library's exit from finishing.
  WaitFor(std::chrono::seconds(2), effect,
          [effect] { return effect->status() != QSoundEffect::Loading; });
  SoundBuffer().reset();
}

}  // namespace kestrelon::gui
