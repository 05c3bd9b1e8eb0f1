#include "app/gui/startup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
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
  InstanceLock lock;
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

// A copy of the program that runs in a process of its own: it holds the lock until it is
// killed.
class RunningCopy {
 public:
  explicit RunningCopy(const std::string& lockPath) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      InstanceLock lock;
      const char taken = lock.TryTake(lockPath).outcome == LockOutcome::Taken ? 'y' : 'n';
      static_cast<void>(::write(ready[1], &taken, 1));
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char taken = 'n';
    holds_ = pid_ > 0 && ::read(ready[0], &taken, 1) == 1 && taken == 'y';
    ::close(ready[0]);
  }
  ~RunningCopy() { Kill(); }
  RunningCopy(const RunningCopy&) = delete;
  RunningCopy& operator=(const RunningCopy&) = delete;

  bool holds() const { return holds_; }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool holds_ = false;
};

TEST_F(StartupFixture, SecondInstanceEndsBeforeAnythingIsShownAndAKilledCopyStopsNoStart) {
  RunningCopy first(InstanceLockPath());
  ASSERT_TRUE(first.holds());
  options.instanceWait = std::chrono::milliseconds(50);
  {
    TrayMenu tray;
    InstanceLock second;
    EXPECT_EQ(Start(tray, second, options), StartupResult::SecondInstance);
    EXPECT_EQ(steps, (std::vector<std::string>{"instance"}));
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_FALSE(tray.TrayIconShown());
  }
  // Killed, it cannot let go of its lock itself, and leaves its lock file: the kernel's lock
  // went with it.
  first.Kill();
  ASSERT_TRUE(Exists(InstanceLockPath()));
  TrayMenu tray;
  InstanceLock lock;
  EXPECT_EQ(Start(tray, lock, options), StartupResult::Running);
  EXPECT_TRUE(tray.TrayIconShown());
}

TEST_F(StartupFixture, ASplashWhoseCloseIsDueAtOnceStillEndsInTheTray) {
  // Showing the splash before the program's loop runs serves pending events, and a close that
  // is due at once comes then, before the splash's own loop.
  options.splashTime = std::chrono::milliseconds::zero();
  TrayMenu tray;
  InstanceLock lock;
  alarm(60);  // a splash that waits for its close for ever ends the test here
  const StartupResult result = Start(tray, lock, options);
  alarm(0);
  EXPECT_EQ(result, StartupResult::Running);
  EXPECT_TRUE(tray.TrayIconShown());
}

// A lock that cannot be taken is no second copy: the user hears why the program cannot run
// from its folder, and nothing else happens. Nothing waits on a lock path that is no file.
struct LockCase {
  const char* label;
  std::function<void(const std::string& lockPath)> prepare;
  bool readOnlyFolder;
  std::string reason;  // part of the message; "LOCK" stands for the lock's path
};

void PrintTo(const LockCase& row, std::ostream* out) { *out << row.label; }

class LockNotMade : public StartupFixture, public ::testing::WithParamInterface<LockCase> {
 protected:
  void TearDown() override {
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    fs::remove_all(InstanceLockPath());
  }
};

std::string NotAFileReason(const std::string& kind) {
  return "Its file LOCK (the sign that a copy of it is running) is " + kind +
         ", not a regular file.\n\nRemove LOCK, then start the program again.";
}

const LockCase LockCases[] = {
    {"ReadOnlyFolder", [](const std::string&) {}, true, "the folder is read-only"},
    // Taken on a file open for reading alone, but the folder stays one the program cannot use.
    {"ReadOnlyFolderWithALockLeftBehind",
     [](const std::string& lock) { WriteFile(lock, "4242\nkestrelon\nanother-host\n"); }, true,
     "the folder is read-only"},
    {"LockIsAFifo", [](const std::string& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
     false, NotAFileReason("a named pipe (FIFO)")},
    {"LockIsAFolder", [](const std::string& lock) { fs::create_directory(lock); }, false,
     NotAFileReason("a folder")},
    {"LockThatCannotBeOpened",
     [](const std::string& lock) {
       WriteFile(lock, "");
       ASSERT_EQ(::chmod(lock.c_str(), 0), 0);
     },
     false,
     "Its file LOCK (the sign that a copy of it is running) can not be opened: Permission "
     "denied.\n\nRemove LOCK, then start the program again."},
    {"LockIsALink",
     [](const std::string& lock) {
       fs::create_symlink(testing::FreshTestFolder("elsewhere") + "made", lock);
     },
     false, NotAFileReason("a symbolic link")},
};

TEST_P(LockNotMade, TellsWhyTheProgramCannotRunFromItsFolder) {
  const std::string path = InstanceLockPath();
  GetParam().prepare(path);
  if (GetParam().readOnlyFolder)
    fs::permissions(folder,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  TrayMenu tray;
  InstanceLock lock;
  options.instanceWait = std::chrono::milliseconds(50);
  StartupResult result;
  {
    const testing::OrdinaryUserFiles nobody;  // root may write to any folder
    alarm(60);  // a start that waits on a FIFO ends the test here instead of never
    result = Start(tray, lock, options);
    alarm(0);
  }
  EXPECT_EQ(result, StartupResult::LockNotMade);
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(steps, (std::vector<std::string>{"instance"}));
  ASSERT_EQ(recorder.messages.size(), 1u);
  const std::string& message = recorder.messages.front();
  EXPECT_EQ(message.rfind("Kestrelon|Kestrelon AntiVirus can not run from the folder " +
                              folder.substr(0, folder.size() - 1) + ".",
                          0),
            0u)
      << message;
  std::string reason = GetParam().reason;
  for (auto at = reason.find("LOCK"); at != std::string::npos; at = reason.find("LOCK"))
    reason.replace(at, 4, path);
  EXPECT_NE(message.find(reason), std::string::npos) << message;
  EXPECT_FALSE(tray.TrayIconShown());
  EXPECT_FALSE(Exists(testing::FreshTestFolder("elsewhere") + "made")) << "made through a link";
}

INSTANTIATE_TEST_SUITE_P(Table, LockNotMade, ::testing::ValuesIn(LockCases),
                         [](const auto& row) { return std::string(row.param.label); });

TEST_F(StartupFixture, AStartWhileTheOtherCopyEndsWaitsForItsLock) {
  InstanceLock ending;
  ASSERT_EQ(ending.TryTake(InstanceLockPath()).outcome, LockOutcome::Taken);
  TrayMenu tray;
  InstanceLock lock;
  options.instanceWait = std::chrono::seconds(30);
  // The ending copy lets go of its lock once the new start has found it taken and waits: the
  // start sleeps between its tries, and nothing before them sleeps.
  const std::atomic<pid_t> starter{gettid()};
  std::thread end([&] {
    EXPECT_TRUE(testing::WaitUntilBlockedIn(starter, SYS_clock_nanosleep));
    ending.Release();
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
        InstanceLock lock;
        if (lock.TryTake(path).outcome != LockOutcome::Taken) std::_Exit(9);
        LockReleasingEnd end(lock);
        end.EndProgram(3);
        std::_Exit(8);  // never reached
      },
      ::testing::ExitedWithCode(3), "");
  InstanceLock next;
  EXPECT_EQ(next.TryTake(path).outcome, LockOutcome::Taken);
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
    // Lock files that copies which ended left behind: one killed on another machine (a stick,
    // a share), and what a power cut between making and writing one leaves, an hour old.
    {"LockLeftByACopyKilledOnAnotherMachine",
     [](const std::string& program, const std::string&) {
       WriteFile(program + files::InstanceLockFile, "4242\nkestrelon\nanother-host\n");
     },
     {}},
    {"EmptyLockAnHourOld",
     [](const std::string& program, const std::string&) {
       const std::string lock = program + files::InstanceLockFile;
       WriteFile(lock, "");
       fs::last_write_time(lock, fs::file_time_type::clock::now() - std::chrono::hours(1));
     },
     {}},
    {"GarbageLock",
     [](const std::string& program, const std::string&) {
       WriteFile(program + files::InstanceLockFile, std::string("\xff\0\x01garbage\n\n\n", 13));
     },
     {}},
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
  InstanceLock lock;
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
