// How long a WAVE image plays, read from its RIFF header: the synchronous play waits that long
// at most (plus a margin), so a machine without sound output never hangs.
#ifndef KESTRELON_APP_GUI_WAVE_LENGTH_H
#define KESTRELON_APP_GUI_WAVE_LENGTH_H

#include <QByteArrayView>
#include <chrono>
#include <optional>

namespace kestrelon::gui {

// The playing time of a PCM WAVE image, or nullopt when the header is not a readable one.
std::optional<std::chrono::milliseconds> WaveLength(QByteArrayView wave);

}  // namespace kestrelon::gui

#endif
