#include "app/gui/play_wave.h"

#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QTimer>
#include <cstring>

#include "app/gui/wave_length.h"
#include "gui_test_support.h"
#include "tests/support/fixture_bytes.h"

namespace kestrelon::gui {
namespace {

QByteArray Wave(uint32_t byteRate, uint32_t dataBytes, bool withFmt = true) {
  QByteArray wave("RIFF\0\0\0\0WAVE", 12);
  auto le32 = [&](uint32_t v) { kestrelon::testing::AppendLe(wave, v, 4); };
  if (withFmt) {
    wave.append("fmt ");
    le32(16);
    wave.append(QByteArray("\x01\x00\x01\x00\x22\x56\x00\x00", 8));  // PCM, mono, 22050 Hz
    le32(byteRate);
    wave.append(QByteArray("\x02\x00\x10\x00", 4));
  }
  wave.append("LIST");
  le32(3);
  wave.append("abc\0", 4);  // an odd chunk with its pad byte
  wave.append("data");
  le32(dataBytes);
  wave.append(QByteArray(static_cast<int>(std::min<uint32_t>(dataBytes, 4096)), '\0'));
  return wave;
}

TEST(WaveLength, ReadsTheHeaderAndRefusesBrokenOnes) {
  EXPECT_EQ(WaveLength(Wave(1000, 500)), std::chrono::milliseconds(500));
  // A data chunk that claims more than the file holds counts only what is there.
  EXPECT_EQ(WaveLength(Wave(1000, 1000000)), std::chrono::milliseconds(4096));
  EXPECT_EQ(WaveLength(Wave(1000, 500, false)), std::nullopt);
  EXPECT_EQ(WaveLength(Wave(0, 500)), std::nullopt);
  EXPECT_EQ(WaveLength(QByteArray("RIFF")), std::nullopt);
  EXPECT_EQ(WaveLength(QByteArray("RIFX\0\0\0\0WAVEdata", 16)), std::nullopt);
  QByteArray truncated = Wave(1000, 500);
  truncated.truncate(30);
  EXPECT_EQ(WaveLength(truncated), std::nullopt);
}

TEST(PlayWave, EveryProgramSoundIsThereAndShort) {
  testing::App();
  for (int id : {103, 110, 111, 112, 113, 114, 115, 117, 200, 201, 202}) {
    QFile file(QStringLiteral(":/wave/%1.wav").arg(id));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << id;
    const auto length = WaveLength(file.readAll());
    ASSERT_TRUE(length.has_value()) << id;
    EXPECT_GT(length->count(), 100) << id;
    EXPECT_LT(length->count(), 6000) << id;
  }
}

// A synchronous play always comes back (its wait has a deadline of the sound's length plus a
// margin); without a sound device (the tests have none) it does not wait at all: a timer due at
// once has not fired when it returns, as it would in the wait's event loop.
TEST(PlayWave, SynchronousPlayComesBackAndAtOnceWithoutAnAudioDevice) {
  testing::App();
  bool waited = false;
  QTimer::singleShot(0, qApp, [&waited] { waited = true; });
  PlayWave(201, PlaySynchronous);
  if (QMediaDevices::defaultAudioOutput().isNull()) {
    EXPECT_FALSE(waited);
  }
  QCoreApplication::processEvents();  // the timer is spent before it can outlive `waited`
  EXPECT_TRUE(waited);

  PlayWave(9999, PlaySynchronous);  // no such sound: nothing, at once
  PlayWave(103, PlayAsynchronous);
  PlayWave(117, PlayAsynchronous);  // replaces the first one
  StopWave();
  EXPECT_FALSE(WavePlaying());
}

}  // namespace
}  // namespace kestrelon::gui
