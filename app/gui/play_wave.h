// Plays one of the program's sounds, compiled in as ":/wave/<id>.wav". A new sound replaces
// one still playing. A synchronous play returns when the sound has ended, or at the latest its
// length plus a margin later, so that a device that never reports the end cannot hang the
// program; with no audio output device at all every play returns at once.
#ifndef KESTRELON_APP_GUI_PLAY_WAVE_H
#define KESTRELON_APP_GUI_PLAY_WAVE_H

#include <chrono>
#include <cstdint>

#include "app/core/scan_services.h"

namespace kestrelon::gui {

inline constexpr int32_t PlaySynchronous = 0;
inline constexpr int32_t PlayAsynchronous = 1;

// How long a synchronous play may wait beyond the sound's own length.
inline constexpr std::chrono::milliseconds SynchronousMargin{750};

// `mode` 0 waits for the end, 1 returns at once. An unknown id plays nothing.
void PlayWave(int32_t id, int32_t mode);

inline void PlayWave(WaveSoundId id, PlayMode mode) {
  PlayWave(static_cast<int32_t>(id), static_cast<int32_t>(mode));
}

// True while an asynchronous sound is still playing.
bool WavePlaying();

// Stops a playing sound and releases it, and plays nothing from then on (called at exit).
void StopWave();

}  // namespace kestrelon::gui

#endif
