#include "startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "gui_test_support.h"
#include "housekeeping.h"
#include "program_end.h"
#include "program_files.h"

namespace kestrelon::gui {
namespace {

namespace fs = std::filesystem;
using testing::Exists;
using testing::WriteFile;

struct StartupFixture : ::testing::Test {
  StartupFixture() {
    folder = testing::UseRealEngineProgramFolder();
    testing::ResetProgramState();
    recorder.Install();
    fs::remove(folder + files::InstanceLockFile);
    options.splashTime = std::chrono::milliseconds(10);
    options.trace = [this](const std::string& step) { steps.push_back(step); };
  }
  ~StartupFixture() override { ResetServices(); }
  std::string folder;
  testing::Recorder recorder;
  StartupOptions options;
  std::vector<std::string> steps;
};

TEST_F(StartupFixture, RunsItsStepsInOrderAndEndsInTheTray) {
  WriteFile(folder + "INFECTED/UNPACK.$$$", "left over");
  fs::permissions(folder + "INFECTED/UNPACK.$$$", fs::perms::owner_read);
  for (const char* staged : {"kestrelon.dat", "kestrelon.dat.sig", "kestrelon.ver"}) {
    WriteFile(folder + "KESTRELON.$$$/" + staged, "staged");
  }
  fs::remove_all(folder + "REPORTS");
  State().engineVersionText = "x";
  State().assistant.AssistantTitle = "x";
  State().assistantPosition.left = 1;

  TrayMenu tray;
  QLockFile lock(QString::fromStdString(InstanceLockPath()));
  ASSERT_EQ(Start(tray, lock, options), StartupResult::Running);
  EXPECT_EQ(steps, (std::vector<std::string>{"instance", "splash", "captions", "housekeeping",
                                             "init", "settings", "tray"}));
  EXPECT_EQ(recorder.CallsStartingWith("sound"), (std::vector<std::string>{"sound 117/1"}));
  EXPECT_TRUE(tray.TrayIconShown());
  EXPECT_FALSE(tray.isVisible());
  EXPECT_EQ(tray.CaptionOf("KES_MENU_SCAN_01"), "{IMG:4|Default}Default System Scan");
  EXPECT_FALSE(Exists(folder + "INFECTED/UNPACK.$$$"));
  EXPECT_FALSE(Exists(folder + "KESTRELON.$$$"));
  EXPECT_TRUE(fs::is_directory(folder + "REPORTS"));
  EXPECT_EQ(State().interfaceVersionText, "1.0.8");
  EXPECT_NE(State().engineVersionText, "x");
  EXPECT_EQ(State().customScanPath, "/");
  EXPECT_EQ(State().scanPatterns.patterns.size(), 27u);
  EXPECT_FALSE(State().fixedDrives.roots.empty());
  EXPECT_EQ(State().fixedDrives.roots.front(), "/");
  EXPECT_EQ(State().assistant.AssistantTitle, "Welcome, stranger");
  EXPECT_EQ(State().assistant.AssistantBody, "Hello.");
  EXPECT_EQ(State().assistantPosition.left, 7000);
  EXPECT_EQ(State().assistantPosition.top, 1000);
}

TEST_F(StartupFixture, SecondInstanceEndsBeforeAnythingIsShown) {
  QLockFile first(QString::fromStdString(InstanceLockPath()));
  ASSERT_TRUE(first.tryLock(0));
  TrayMenu tray;
  QLockFile second(QString::fromStdString(InstanceLockPath()));
  options.instanceWait = std::chrono::milliseconds(50);
  EXPECT_EQ(Start(tray, second, options), StartupResult::SecondInstance);
  EXPECT_EQ(steps, (std::vector<std::string>{"instance"}));
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_FALSE(tray.TrayIconShown());
}

TEST_F(StartupFixture, AStartWhileTheOtherCopyEndsWaitsForItsLock) {
  QLockFile ending(QString::fromStdString(InstanceLockPath()));
  ASSERT_TRUE(ending.tryLock(0));
  // The ending copy lets go of its lock a moment after the new start has looked for it.
  std::thread end([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ending.unlock();
  });
  TrayMenu tray;
  QLockFile lock(QString::fromStdString(InstanceLockPath()));
  options.instanceWait = std::chrono::seconds(30);
  const StartupResult result = Start(tray, lock, options);
  end.join();
  EXPECT_EQ(result, StartupResult::Running);
  EXPECT_TRUE(tray.TrayIconShown());
}

TEST(LockReleasingEnd, LetsGoOfTheLockThenEndsTheProcessAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = testing::FreshTestFolder("end") + "lock";
  EXPECT_EXIT(
      {
        QLockFile lock(QString::fromStdString(path));
        if (!lock.tryLock(0)) std::_Exit(9);
        LockReleasingEnd end(lock);
        end.EndProgram(3);
        std::_Exit(8);  // never reached
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_FALSE(Exists(path)) << "the lock of a process that ended is gone";
}

TEST(FolderHousekeeping, FirstFailureEndsTheStepsSilently) {
  const std::string folder = testing::FreshTestFolder("program");
  FolderHousekeeping(folder);
  EXPECT_TRUE(fs::is_directory(folder + "INFECTED"));
  EXPECT_TRUE(fs::is_directory(folder + "REPORTS"));

  // A staging folder holding something else stays; the staged files go in every spelling
  // Update would take them in, with their records.
  const std::string staging = folder + "KESTRELON.$$$/";
  for (const char* staged : {"kestrelon.dll", "Kestrelon.exe", "KESTRELON.EXE", "Kestrelon.Dat",
                             "kestrelon.dat.SIG", "Kestrelon.Exe.sig", "kestrelon.ver"}) {
    WriteFile(staging + staged, "x");
  }
  WriteFile(staging + "other", "x");
  FolderHousekeeping(folder);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(staging)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"other"});
  // With the staged files alone the folder goes too.
  WriteFile(staging + "KESTRELON.DLL", "x");
  fs::remove(staging + "other");
  FolderHousekeeping(folder);
  EXPECT_FALSE(Exists(staging));

  // INFECTED as a file: the rest is skipped (REPORTS is not made).
  const std::string blocked = testing::FreshTestFolder("blocked");
  WriteFile(blocked + "INFECTED", "not a folder");
  FolderHousekeeping(blocked);
  EXPECT_FALSE(Exists(blocked + "REPORTS"));
}

}  // namespace
}  // namespace kestrelon::gui
