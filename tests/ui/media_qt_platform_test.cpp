/*
 * Exercises QtMciPlatform through MCI command strings, and through the cMCI class built on it,
 * against a tenth-of-a-second WAV file. Each fixture writes that file into a folder unique to the
 * process and removes the folder afterwards. The tests cover which commands report a device as not
 * installed, how an alias is opened, queried and closed, a waiting play, and an AVI window that
 * appears on play and is gone after close.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QWidget>
#include <cstring>

#include "ui/media/mci.h"
#include "ui/media/qt_mci_platform.h"

namespace kestrelon::ui {
namespace {

// Creates the one QApplication on first use and returns it on every later call.
QApplication& App() {
  // These are static because QApplication keeps references to argc and argv for as long as it
  // lives.
  static int argc = 1;
  static char name[] = "ui_media_qt_platform_test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: Qt's devices must not outlive it in static destruction.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// A tenth of a second of 8 kHz mono silence.
QString WriteWave(const QString& path) {
  // 800 one-byte samples at 8000 per second give 0.1 s.
  const uint32_t samples = 800;
  QByteArray wave;
  auto u32 = [&](uint32_t v) { wave.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { wave.append(reinterpret_cast<const char*>(&v), 2); };
  wave.append("RIFF");
  // The RIFF size counts what follows this field: "WAVE" (4) + fmt chunk (8 + 16) + data header
  // (8) + 800 = 836.
  u32(36 + samples);
  wave.append("WAVEfmt ");
  u32(16);
  // Standard PCM fields in order: format 1, one channel, 8000 Hz, 8000 bytes per second (one byte
  // per frame), block align 1, 8 bits per sample.
  u16(1);
  u16(1);
  u32(8000);
  u32(8000);
  u16(1);
  u16(8);
  wave.append("data");
  u32(samples);
  // 0x80 is the midpoint of unsigned 8-bit samples, which is silence.
  wave.append(QByteArray(samples, '\x80'));
  QFile file(path);
  // EXPECT is used rather than ASSERT because gtest's ASSERT macros only work in functions
  // returning void.
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(wave);
  return path;
}

struct QtPlatformFixture : ::testing::Test {
  QtPlatformFixture() {
    App();
    // The process id in the folder name keeps concurrent test processes from sharing files.
    folder = QString::fromLatin1(KESTRELON_TEST_TMP) + QStringLiteral("/media-qt-%1").arg(getpid());
    QDir().mkpath(folder);
    wave = WriteWave(folder + "/tick.wav");
  }
  ~QtPlatformFixture() override { QDir(folder).removeRecursively(); }
  QString folder;
  QString wave;
  QtMciPlatform platform;
};

TEST_F(QtPlatformFixture, WhatThisPlatformCannotDoIsNotInstalled) {
  for (const QString& command :
       {QString("open cdaudio alias A"), QString("open d: type cdaudio alias A"),
        QString("open sequencer!" + wave + " alias A"), QString("Set cdaudio door open wait"),
        QString("Set cdaudio door closed wait")}) {
    // Streaming the command into the assertion names the failing case in the output.
    EXPECT_EQ(platform.SendString(command).code, MciDeviceNotInstalled) << command.toStdString();
  }
  EXPECT_FALSE(platform.OpenMixer());
  EXPECT_EQ(platform.DriveType('D'), 1);
  EXPECT_FALSE(platform.LoadResource("WAVE", 1));
}

TEST_F(QtPlatformFixture, AliasesOpenOnceAndCloseOnce) {
  EXPECT_EQ(platform.SendString("stop A").code, MciInvalidDeviceName);
  // A missing file fails with its own code, distinct from the invalid-name and duplicate-alias
  // codes.
  EXPECT_EQ(platform.SendString("open waveaudio!" + folder + "/none.wav alias A").code, 275u);
  ASSERT_EQ(platform.SendString("open waveaudio!" + wave + " alias A").code, MciOk);
  // Opening the same alias a second time is refused, and the first open stays in use.
  EXPECT_EQ(platform.SendString("open waveaudio!" + wave + " alias A").code, MciDuplicateAlias);
  EXPECT_EQ(platform.SendString("status A ready").text, "true");
  EXPECT_EQ(platform.SendString("status A mode").text, "stopped");
  EXPECT_EQ(platform.SendString("set A time format m").code, MciDeviceNotInstalled);
  EXPECT_EQ(platform.SendString("pause A").code, MciOk);
  EXPECT_EQ(platform.SendString("stop A").code, MciOk);
  EXPECT_EQ(platform.SendString("close A").code, MciOk);
  // Once closed, the alias is unknown, so a second close fails in the same way as using an alias
  // that was never opened.
  EXPECT_EQ(platform.SendString("close A").code, MciInvalidDeviceName);
  EXPECT_EQ(platform.SendString("fly A").code, 261u);
}

TEST_F(QtPlatformFixture, AWaitingPlayReturnsWithOrWithoutAnAudioDevice) {
  ASSERT_EQ(platform.SendString("open waveaudio!" + wave + " alias W").code, MciOk);
  EXPECT_EQ(platform.SendString("play W wait").code, MciOk);
  EXPECT_EQ(platform.SendString("close W").code, MciOk);
}

TEST_F(QtPlatformFixture, TheClassPlaysAnAviInAWindowOfItsOwn) {
  // The WAV bytes under an .avi name are enough for the class to open the clip and show its
  // window.
  QFile::copy(wave, folder + "/clip.avi");
  cMCI mci(platform);
  ASSERT_TRUE(mci.MCI_PlayAVI_File(folder + "/clip.avi", "Clip", false, false, 0));
  std::optional<WindowId> window = platform.FindWindowByClass("AVIWnd");
  ASSERT_TRUE(window);
  // The title of the window comes from the second argument of MCI_PlayAVI_File.
  EXPECT_EQ(QWidget::find(static_cast<WId>(*window))->windowTitle(), "Clip");
  EXPECT_TRUE(mci.MCI_Close());
  EXPECT_FALSE(platform.FindWindowByClass("AVIWnd"));
  EXPECT_FALSE(mci.MCI_PlayCDAudio(1, ""));  // no CD audio here
}

}  // namespace
}  // namespace kestrelon::ui
