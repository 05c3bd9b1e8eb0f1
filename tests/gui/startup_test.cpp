#include "app/gui/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/core/engine.h"
#include "app/core/housekeeping.h"
#include "app/gui/program_end.h"
#include "gui_test_support.h"
#include "platform/program_files.h"
#include "tests/support/blocked_thread.h"
#include "tests/support/ordinary_user_files.h"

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

TEST_F(StartupFixture, ASplashWhoseCloseIsDueAtOnceStillEndsInTheTray) {
  // Showing the splash before the program's loop runs serves pending events, and a close that
  // is due at once comes then, before the splash's own loop.
  options.splashTime = std::chrono::milliseconds::zero();
  TrayMenu tray;
  QLockFile lock(QString::fromStdString(InstanceLockPath()));
  alarm(60);  // a splash that waits for its close for ever ends the test here
  const StartupResult result = Start(tray, lock, options);
  alarm(0);
  EXPECT_EQ(result, StartupResult::Running);
  EXPECT_TRUE(tray.TrayIconShown());
}

// A lock that cannot be made is no second copy: the user hears why the program cannot run
// from its folder, and nothing else happens.
struct LockCase {
  const char* label;
  bool staleLock;      // a lock left by a copy that has ended lies in the folder
  const char* reason;  // part of the message
};

void PrintTo(const LockCase& row, std::ostream* out) { *out << row.label; }

class LockNotMade : public StartupFixture, public ::testing::WithParamInterface<LockCase> {};

// The contents of a lock that a process which no longer runs left behind: one that this
// process made, with a process number the kernel never hands out.
std::string StaleLockContents(const std::string& path) {
  QLockFile made(QString::fromStdString(path));
  if (!made.tryLock(0)) return {};
  std::string contents = testing::ReadFile(path);
  made.unlock();
  std::ifstream pidMax("/proc/sys/kernel/pid_max");
  std::string never;
  pidMax >> never;
  return never + contents.substr(contents.find('\n'));
}

TEST_P(LockNotMade, TellsWhyTheProgramCannotRunFromItsFolder) {
  const std::string locked = testing::FreshTestFolder("locked");
  const std::string path = locked + files::InstanceLockFile;
  if (GetParam().staleLock) {
    const std::string stale = StaleLockContents(path);
    ASSERT_FALSE(stale.empty());
    WriteFile(path, stale);
  }
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  TrayMenu tray;
  QLockFile lock(QString::fromStdString(path));
  options.instanceWait = std::chrono::milliseconds(50);
  StartupResult result;
  {
    const testing::OrdinaryUserFiles nobody;  // root may write to any folder
    result = Start(tray, lock, options);
  }
  fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(result, StartupResult::LockNotMade);
  EXPECT_EQ(steps, (std::vector<std::string>{"instance"}));
  ASSERT_EQ(recorder.messages.size(), 1u);
  const std::string& message = recorder.messages.front();
  EXPECT_EQ(message.rfind("Kestrelon|Kestrelon AntiVirus can not run from the folder " +
                              locked.substr(0, locked.size() - 1) + ".",
                          0),
            0u)
      << message;
  EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
  EXPECT_FALSE(tray.TrayIconShown());
}

INSTANTIATE_TEST_SUITE_P(
    Table, LockNotMade,
    ::testing::Values(LockCase{"ReadOnlyFolder", false, "the folder is read-only"},
                      LockCase{"StaleLockInAReadOnlyFolder", true, "no running copy holds"}),
    [](const auto& row) { return std::string(row.param.label); });

TEST_F(StartupFixture, AStartWhileTheOtherCopyEndsWaitsForItsLock) {
  QLockFile ending(QString::fromStdString(InstanceLockPath()));
  ASSERT_TRUE(ending.tryLock(0));
  TrayMenu tray;
  QLockFile lock(QString::fromStdString(InstanceLockPath()));
  options.instanceWait = std::chrono::seconds(30);
  // The ending copy lets go of its lock once the new start has found it taken and waits: the
  // start sleeps between its tries, and nothing before them sleeps.
  const std::atomic<pid_t> starter{gettid()};
  std::thread end([&] {
    EXPECT_TRUE(testing::WaitUntilBlockedIn(starter, SYS_clock_nanosleep));
    ending.unlock();
  });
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

TEST(FolderHousekeeping, EachStepRunsOnItsOwn) {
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

  // INFECTED as a file: REPORTS is made all the same.
  const std::string blocked = testing::FreshTestFolder("blocked");
  WriteFile(blocked + "INFECTED", "not a folder");
  FolderHousekeeping(blocked);
  EXPECT_TRUE(fs::is_directory(blocked + "REPORTS"));
}

// Start-up in a program folder where an attacker, or an accident, left links and special files
// in the places of our own: nothing outside the program folder is touched, nothing hangs, and
// start-up ends in the tray.
struct StartupCase {
  const char* label;
  // Prepares the program folder; `outside` is a folder beside it that must stay as it is.
  std::function<void(const std::string& program, const std::string& outside)> prepare;
  std::vector<std::string> messages;  // "title|text" shown during start-up
  // What the program folder holds afterwards, checked (and cleared) by the row; none by default.
  std::function<void(const std::string& program)> check = {};
};

const StartupCase StartupCases[] = {
    {"QuarantineFolderIsALink",
     [](const std::string& program, const std::string& outside) {
       fs::remove_all(program + "INFECTED");
       fs::create_symlink(outside, program + "INFECTED");
     },
     {std::string("Kestrelon|") + QuarantineNotAFolderMessage}},
    {"QuarantineFolderIsAFile",
     [](const std::string& program, const std::string&) {
       fs::remove_all(program + "INFECTED");
       WriteFile(program + "INFECTED", "a file");
       fs::remove_all(program + "REPORTS");
     },
     {std::string("Kestrelon|") + QuarantineNotAFolderMessage}},
    {"ReportsFolderIsALink",
     [](const std::string& program, const std::string& outside) {
       fs::remove_all(program + "REPORTS");
       fs::create_symlink(outside, program + "REPORTS");
     },
     {std::string("Kestrelon|") + ReportsNotAFolderMessage}},
    {"StagingFolderIsALink",
     [](const std::string& program, const std::string& outside) {
       fs::create_symlink(outside, program + "KESTRELON.$$$");
     },
     {}},
    {"SettingsFileIsAFifo",
     [](const std::string& program, const std::string&) {
       ASSERT_EQ(::mkfifo((program + "KESTRELON.CFG").c_str(), 0600), 0);
     },
     {}},
    {"ReplacementsCutShortLeftTheirTemporaryFiles",
     [](const std::string& program, const std::string& outside) {
       WriteFile(program + "NEW.$$$.Ab12Cd", "half a new component");
       ASSERT_EQ(::chmod((program + "NEW.$$$.Ab12Cd").c_str(), 0400), 0);
       fs::create_symlink(outside + "kestrelon.dll", program + "NEW.$$$.Lk34Ef");
       fs::create_directory(program + "NEW.$$$.Fo56Gh");
       WriteFile(program + "NEW.$$$.kept", "no temporary name");
     },
     {},
     [](const std::string& program) {
       // The files and the link go (not what it points at); a folder and other names stay.
       EXPECT_FALSE(Exists(program + "NEW.$$$.Ab12Cd"));
       EXPECT_FALSE(Exists(program + "NEW.$$$.Lk34Ef"));
       EXPECT_TRUE(fs::is_directory(program + "NEW.$$$.Fo56Gh"));
       EXPECT_TRUE(Exists(program + "NEW.$$$.kept"));
       fs::remove(program + "NEW.$$$.Fo56Gh");
       fs::remove(program + "NEW.$$$.kept");
     }},
    {"PatternFileIsAFifo",
     [](const std::string& program, const std::string&) {
       fs::rename(program + "KESTRELON.DAT", program + "KESTRELON.DAT.kept");
       ASSERT_EQ(::mkfifo((program + "KESTRELON.DAT").c_str(), 0600), 0);
     },
     {std::string("Kestrelon|") + WrongSignatureMessage}},
};

class HostileStartup : public StartupFixture, public ::testing::WithParamInterface<StartupCase> {
 protected:
  void TearDown() override {
    std::error_code ignored;
    for (const char* name : {"INFECTED", "REPORTS", "KESTRELON.$$$", "KESTRELON.CFG"}) {
      if (!fs::is_directory(fs::symlink_status(folder + name, ignored))) fs::remove(folder + name);
    }
    if (Exists(folder + "KESTRELON.DAT.kept"))
      fs::rename(folder + "KESTRELON.DAT.kept", folder + "KESTRELON.DAT");
    fs::create_directories(folder + "INFECTED");
    fs::create_directories(folder + "REPORTS");
  }
};

TEST_P(HostileStartup, TouchesNothingOutsideAndDoesNotHang) {
  const std::string outside = testing::FreshTestFolder("outside");
  WriteFile(outside + "UNPACK.$$$", "not ours");
  WriteFile(outside + "UNZIP.$$$.old/member.exe", "not ours");
  WriteFile(outside + "kestrelon.dll", "not ours");
  WriteFile(outside + "kestrelon.dll.sig", "not ours");
  GetParam().prepare(folder, outside);
  std::vector<std::string> outsideBefore;
  for (const auto& entry : fs::recursive_directory_iterator(outside))
    outsideBefore.push_back(entry.path().string());

  TrayMenu tray;
  QLockFile lock(QString::fromStdString(InstanceLockPath()));
  alarm(60);  // a start-up that hangs on a FIFO ends the test here instead of never
  const StartupResult result = Start(tray, lock, options);
  alarm(0);
  EXPECT_EQ(result, StartupResult::Running);
  EXPECT_TRUE(fs::is_directory(folder + "REPORTS"));
  EXPECT_EQ(recorder.messages, GetParam().messages);
  std::vector<std::string> outsideAfter;
  for (const auto& entry : fs::recursive_directory_iterator(outside))
    outsideAfter.push_back(entry.path().string());
  EXPECT_EQ(outsideAfter, outsideBefore);
  EXPECT_EQ(testing::ReadFile(outside + "UNZIP.$$$.old/member.exe"), "not ours");
  if (GetParam().check) GetParam().check(folder);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileStartup, ::testing::ValuesIn(StartupCases),
                         [](const auto& row) { return std::string(row.param.label); });

}  // namespace
}  // namespace kestrelon::gui
