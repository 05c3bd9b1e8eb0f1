#include "update/form1.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>

#include "platform/instance_lock.h"
#include "platform/program_files.h"
#include "platform/update_signature.h"
#include "signing_keys.h"
#include "tests/support/folder_events.h"
#include "update/installed_versions.h"

namespace kestrelon::update {
namespace {

namespace fs = std::filesystem;
namespace sig = update_signature;

// A stand-in for the program: records that it ran, which copy it was and its current folder.
std::string ProgramScript(const std::string& which) {
  return "#!/bin/sh\n{ echo " + which + "; pwd; } > started.txt\n";
}

struct Staged {
  const char* stagedName;  // the live update's spelling
  const char* installedName;
  std::string bytes;
};

// Made on first use: test discovery runs the binary without a display.
void EnsureApplication() {
  static int argc = 1;
  static char name[] = "update_form_test";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
}

// The helpers are public: the tables' rows prepare the program folder through them.
class Form1Test : public ::testing::Test {
 public:
  void SetUp() override {
    EnsureApplication();
    folder_ = test::FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    staging_ = folder_ + files::StagingFolder + "/";
    const auto keys = test::MakeKeyPair(folder_ + "signer");
    privateKey_ = keys.privateKey;
    fs::rename(keys.publicKey, folder_ + files::TrustedUpdateKey);
    Install(files::ProgramBinary, ProgramScript("old"));
    fs::permissions(folder_ + files::ProgramBinary, fs::perms::owner_all);
    Install(files::EngineLibrary, "old library");
    Install(files::PatternFile, "old patterns");
    fs::create_directories(folder_ + files::ReportsFolder);
    events_ = std::make_unique<testing::FolderEvents>(folder_);
    ASSERT_TRUE(events_->Watching());
  }

  void Install(const char* name, const std::string& bytes) {
    test::WriteFile(folder_ + name, bytes);
  }

  // Stages a component and, unless told otherwise, its signed record. By default it is newer
  // than anything this build installed (the applier refuses to go back) and signed by the
  // trusted key.
  void Stage(const Staged& component, bool withRecord = true, int version = 500,
             const std::string& key = "") {
    fs::create_directories(staging_);
    const std::string path = staging_ + component.stagedName;
    test::WriteFile(path, component.bytes);
    if (!withRecord) return;
    const auto record =
        sig::SignComponent(path, component.installedName, version, key.empty() ? privateKey_ : key);
    ASSERT_TRUE(record.has_value());
    test::WriteFile(path + ".sig", sig::FormatRecord(*record));
  }

  std::string Installed(const char* name) const { return test::ReadFile(folder_ + name); }

  QString Text(const Form1& form, const char* label) const {
    return form.findChild<QLabel*>(QString::fromLatin1(label))->text();
  }

  // The program writes started.txt in one go once it has been launched; empty when it was not.
  std::string WaitForStart() const {
    if (!events_->WaitUntilWritten("started.txt", std::chrono::seconds(30))) return {};
    return test::ReadFile(folder_ + "started.txt");
  }
  // Starting the program opens its file before the start returns.
  bool ProgramStarted() const { return events_->Opened(files::ProgramBinary); }

  Form1Timing QuickTiming() const { return {5, 100, 200}; }
  // Records the messages the form would show.
  MessageSink Messages() {
    return [this](const QString& text) {
      messages_.push_back(text.toStdString());
      // Told before the program starts again, not after.
      EXPECT_FALSE(fs::exists(folder_ + "started.txt"));
    };
  }
  std::string UpdateLog() const {
    return test::ReadFile(folder_ + files::ReportsFolder + "/" + files::UpdateLog);
  }
  std::vector<std::string> messages_;

  const Staged program_{"Kestrelon.exe", files::ProgramBinary, ProgramScript("new")};
  const Staged library_{"kestrelon.dll", files::EngineLibrary, "new library"};
  const Staged patterns_{"kestrelon.dat", files::PatternFile, "new patterns"};

  std::string folder_;
  std::string staging_;
  std::string privateKey_;
  std::unique_ptr<testing::FolderEvents> events_;  // in the program folder, from after SetUp
};

// The tables' rows go by their labels, in test names and in messages.
template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& row) {
  return row.param.label;
}

TEST_F(Form1Test, NothingStagedEndsAtLoadWithoutShowingTheWindow) {
  for (bool withEmptyFolder : {false, true}) {
    if (withEmptyFolder) fs::create_directories(staging_);
    Form1 form(folder_, QuickTiming(), Messages());
    EXPECT_FALSE(form.Load());
    EXPECT_FALSE(form.isVisible());
    for (const char* label : {"Label5", "Label6", "Label7"}) {
      EXPECT_EQ(Text(form, label), "nothing to update");
    }
  }
  // A verification record alone is no component.
  test::WriteFile(staging_ + "kestrelon.dat.sig", "stray");
  EXPECT_FALSE(Form1(folder_, QuickTiming(), Messages()).Load());
}

TEST_F(Form1Test, OnlyThePatternFileStagedReplacesOnlyItAndRestartsTheProgram) {
  Stage(patterns_);
  Form1 form(folder_, QuickTiming(), Messages());
  ASSERT_TRUE(form.Load());
  EXPECT_EQ(Text(form, "Label5"), "nothing to update");
  EXPECT_EQ(Text(form, "Label6"), "nothing to update");
  EXPECT_EQ(Text(form, "Label7"), "new version");

  form.InstallationTick();
  EXPECT_TRUE(ProgramStarted());  // as soon as the tick is over: what the refusals below rely on
  EXPECT_EQ(Text(form, "Label8"), "Updating...");
  EXPECT_EQ(Installed(files::PatternFile), "new patterns");
  EXPECT_EQ(Installed(files::EngineLibrary), "old library");
  EXPECT_FALSE(fs::exists(staging_));
  const std::string started = WaitForStart();
  EXPECT_EQ(started, "old\n" + fs::path(folder_).parent_path().string() + "\n");
  EXPECT_EQ(fs::current_path(), fs::path(folder_).parent_path());
}

TEST_F(Form1Test, RejectedLibraryStaysStagedWhileTheOthersAreInstalled) {
  Stage(program_);
  Stage(library_);
  Stage(patterns_);
  test::WriteFile(staging_ + library_.stagedName, "new librarY");  // tampered after signing

  Form1 form(folder_, QuickTiming(), Messages());
  ASSERT_TRUE(form.Load());
  for (const char* label : {"Label5", "Label6", "Label7"}) {
    EXPECT_EQ(Text(form, label), "new version");
  }
  form.InstallationTick();
  EXPECT_EQ(Installed(files::EngineLibrary), "old library");
  EXPECT_EQ(Installed(files::PatternFile), "new patterns");
  EXPECT_EQ(Installed(files::ProgramBinary), ProgramScript("new"));
  std::map<std::string, bool> left;
  for (const auto& entry : fs::directory_iterator(staging_)) left[entry.path().filename()] = true;
  EXPECT_EQ(left,
            (std::map<std::string, bool>{{"kestrelon.dll", true}, {"kestrelon.dll.sig", true}}));
  // The downloaded program had no execute permission; the installed one starts.
  EXPECT_EQ(WaitForStart().substr(0, 4), "new\n");
}

// The pattern file's data are spoiled after staging (the library's stay sound), or the trusted
// key is gone (then neither is installed).
struct SpoiledCase {
  const char* label;
  void (*spoil)(const std::string& staging);  // nullptr: the trusted key is removed
};

void PrintTo(const SpoiledCase& row, std::ostream* out) { *out << row.label; }

class SpoiledComponent : public Form1Test, public ::testing::WithParamInterface<SpoiledCase> {};

const SpoiledCase SpoiledCases[] = {
    {"RecordMissing", [](const std::string& s) { fs::remove(s + "kestrelon.dat.sig"); }},
    {"RecordForAnotherName",
     [](const std::string& s) {
       fs::copy_file(s + "kestrelon.dll.sig", s + "kestrelon.dat.sig",
                     fs::copy_options::overwrite_existing);
     }},
    {"RecordGarbled",
     [](const std::string& s) { test::WriteFile(s + "kestrelon.dat.sig", "garbage\n"); }},
    {"TrustedKeyGone", nullptr},
    {"StagedFileIsALink",
     [](const std::string& s) {
       fs::rename(s + "kestrelon.dat", s + "real.dat");
       fs::create_symlink(s + "real.dat", s + "kestrelon.dat");
     }},
};

TEST_P(SpoiledComponent, IsNeverInstalled) {
  const SpoiledCase& c = GetParam();
  Stage(library_);
  Stage(patterns_);
  if (c.spoil != nullptr)
    c.spoil(staging_);
  else
    fs::remove(folder_ + files::TrustedUpdateKey);
  Form1 form(folder_, QuickTiming(), Messages());
  ASSERT_TRUE(form.Load());
  form.InstallationTick();
  EXPECT_EQ(Installed(files::PatternFile), "old patterns");
  EXPECT_TRUE(fs::exists(staging_ + "kestrelon.dat"));
  EXPECT_EQ(Installed(files::EngineLibrary), c.spoil == nullptr ? "old library" : "new library");
  EXPECT_FALSE(WaitForStart().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, SpoiledComponent, ::testing::ValuesIn(SpoiledCases),
                         RowName<SpoiledCase>);

TEST_F(Form1Test, SpinnerCyclesThroughItsFourMarks) {
  Stage(patterns_);
  Form1 form(folder_, QuickTiming(), Messages());
  EXPECT_EQ(Text(form, "Label8"), "Unloading old Modules...");
  ASSERT_TRUE(form.Load());
  const char* marks[] = {"|", "/", "-", "\\", "|", "/"};
  for (const char* mark : marks) {
    form.SpinnerTick();
    const QString m = QString::fromLatin1(mark);
    EXPECT_EQ(Text(form, "Label8"), "[" + m + "] Unloading old Modules [" + m + "]");
  }
}

TEST_F(Form1Test, TimersSpinThenInstallOnceAndFinish) {
  Stage(patterns_);
  Form1 form(folder_, QuickTiming(), Messages());
  auto* installation = form.findChild<QTimer*>("Timer1");
  auto* spinner = form.findChild<QTimer*>("Timer2");
  ASSERT_NE(installation, nullptr);
  ASSERT_NE(spinner, nullptr);
  QSignalSpy finished(&form, &Form1::finished);
  QSignalSpy spins(spinner, &QTimer::timeout);
  QStringList seen;
  QObject::connect(spinner, &QTimer::timeout, &form, [&] { seen << Text(form, "Label8"); });
  ASSERT_TRUE(form.Load());
  form.show();
  ASSERT_TRUE(finished.wait(30000));
  // The spinner's timer is due long before the installation's, so it has ticked before it; the
  // order of its frames is pinned by the tick-by-tick test.
  ASSERT_FALSE(spins.isEmpty());
  EXPECT_EQ(seen.front(), "[|] Unloading old Modules [|]");
  EXPECT_EQ(Text(form, "Label8"), "Updating...");
  EXPECT_EQ(Installed(files::PatternFile), "new patterns");
  // The installation runs once: no timer of the window is left to tick.
  EXPECT_EQ(finished.size(), 1);
  EXPECT_FALSE(installation->isActive());
  EXPECT_FALSE(spinner->isActive());
  EXPECT_FALSE(WaitForStart().empty());
}

// Update's run ends with its installation, also when that ended before the run's loop could
// start (a quit for the application's loop that came first would be lost).
struct ExecCase {
  const char* label;
  bool endedFirst;
};

class Exec : public Form1Test, public ::testing::WithParamInterface<ExecCase> {};

TEST_P(Exec, EndsWithTheInstallation) {
  Stage(patterns_);
  Form1 form(folder_, QuickTiming(), Messages());
  QSignalSpy finished(&form, &Form1::finished);
  ASSERT_TRUE(form.Load());
  if (GetParam().endedFirst) form.InstallationTick();
  alarm(60);  // an Exec that waits for an end that came already ends the test here
  EXPECT_EQ(form.Exec(), 0);
  alarm(0);
  EXPECT_EQ(finished.size(), 1);
  EXPECT_EQ(Installed(files::PatternFile), "new patterns");
  EXPECT_FALSE(WaitForStart().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, Exec,
                         ::testing::Values(ExecCase{"EndsInItsLoop", false},
                                           ExecCase{"EndedBeforeItsLoop", true}),
                         RowName<ExecCase>);

// What the program folder holds of the program when Update has installed.
enum class ProgramLeft { HoldsItsLock, LeftALockBehind, Absent };

struct RestartCase {
  const char* label;
  ProgramLeft left;
  bool started;  // Update starts the program again
  bool told;     // the user hears that the program was not started again
};

void PrintTo(const RestartCase& row, std::ostream* out) { *out << row.label; }

class ProgramRestart : public Form1Test, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(ProgramRestart, TheProgramStartsAgainOnlyWhenNoRunningCopyHoldsItsLock) {
  // A program still running needs no start; one that cannot be started must not pass in silence.
  // A lock file that a program killed on another machine left behind is no running program.
  Stage(patterns_);
  InstanceLock running;
  switch (GetParam().left) {
    case ProgramLeft::Absent: fs::remove(folder_ + files::ProgramBinary); break;
    case ProgramLeft::HoldsItsLock:
      ASSERT_EQ(running.TryTake(folder_ + files::InstanceLockFile).outcome, LockOutcome::Taken);
      break;
    case ProgramLeft::LeftALockBehind:
      test::WriteFile(folder_ + files::InstanceLockFile, "4242\nkestrelon\nanother-host\n");
      break;
  }
  Form1 form(folder_, QuickTiming(), Messages());
  QSignalSpy finished(&form, &Form1::finished);
  ASSERT_TRUE(form.Load());
  form.InstallationTick();
  EXPECT_EQ(finished.size(), 1);
  EXPECT_EQ(Installed(files::PatternFile), "new patterns");
  EXPECT_EQ(ProgramStarted(), GetParam().started);
  if (GetParam().started) {
    EXPECT_FALSE(WaitForStart().empty());
  }
  if (GetParam().told)
    EXPECT_EQ(messages_, std::vector<std::string>{"Kestrelon could not be started again. Start it "
                                                  "from " +
                                                  folder_ + "kestrelon."});
  else
    EXPECT_TRUE(messages_.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramRestart,
    ::testing::Values(RestartCase{"ProgramHoldsItsLock", ProgramLeft::HoldsItsLock, false, false},
                      RestartCase{"ProgramLeftALockBehind", ProgramLeft::LeftALockBehind, true,
                                  false},
                      RestartCase{"ProgramAbsent", ProgramLeft::Absent, false, true}),
    RowName<RestartCase>);

TEST_F(Form1Test, ComponentThatCannotReplaceItsInstalledFileStaysAndTheRestGoesOn) {
  Stage(library_);
  Stage(patterns_);
  fs::remove(folder_ + files::EngineLibrary);
  fs::create_directories(folder_ + files::EngineLibrary + "/in-use");
  Form1 form(folder_, QuickTiming(), Messages());
  ASSERT_TRUE(form.Load());
  form.InstallationTick();
  EXPECT_TRUE(fs::is_directory(folder_ + files::EngineLibrary));
  EXPECT_TRUE(fs::exists(staging_ + library_.stagedName));
  EXPECT_TRUE(fs::exists(staging_ + library_.stagedName + ".sig"));
  EXPECT_EQ(Installed(files::PatternFile), "new patterns");
  EXPECT_FALSE(fs::exists(staging_ + patterns_.stagedName + ".sig"));
  EXPECT_EQ(WaitForStart().substr(0, 4), "old\n");
}

// Every staged component leaves its line in the update log, and any that was not installed is
// told to the user in one message before the program starts again, also when the log cannot be
// written.
const std::string ProgramLine = "Program task: kestrelon ";
const std::string LibraryLine = "Scanner task: libkestrelon.so ";
const std::string PatternsLine = "Pattern task: KESTRELON.DAT ";
const std::string LogName = "REPORTS/UPDATE.TXT";

struct OutcomeCase {
  const char* label;
  void (*prepare)(Form1Test& t);
  std::vector<std::string> (*lines)(const std::string& folder);  // of the program folder
  bool told;
  const char* logFailure;  // nullptr: the lines are in the log
};

void PrintTo(const OutcomeCase& row, std::ostream* out) { *out << row.label; }

class Outcome : public Form1Test, public ::testing::WithParamInterface<OutcomeCase> {};

const OutcomeCase OutcomeCases[] = {
    {"AllInstalled",
     [](Form1Test& t) {
       t.Stage(t.library_);
       t.Stage(t.patterns_);
     },
     [](const std::string&) {
       return std::vector<std::string>{LibraryLine + "installed, version 500",
                                       PatternsLine + "installed, version 500"};
     },
     false, nullptr},
    {"RefusedAndFailed",
     [](Form1Test& t) {
       t.Stage(t.program_, true, ShippedProgramVersion - 1);
       t.Stage(t.library_, true, 500, test::MakeKeyPair(t.folder_ + "stranger").privateKey);
       t.Stage(t.patterns_);
       fs::remove(t.folder_ + files::PatternFile);
       fs::create_directories(t.folder_ + files::PatternFile + "/in-use");
     },
     [](const std::string& folder) {
       return std::vector<std::string>{
           ProgramLine + "refused: signed for version " +
               std::to_string(ShippedProgramVersion - 1) + ", older than the installed version " +
               std::to_string(ShippedProgramVersion),
           LibraryLine + "refused: signature does not match the trusted key",
           PatternsLine + "failed: cannot replace " + folder + "KESTRELON.DAT (Is a directory)"};
     },
     true, nullptr},
    {"ReportsFolderIsALink",
     [](Form1Test& t) {
       t.Stage(t.library_, false);
       fs::remove_all(t.folder_ + files::ReportsFolder);
       fs::create_directories(t.folder_ + "elsewhere");
       fs::create_directory_symlink(t.folder_ + "elsewhere", t.folder_ + files::ReportsFolder);
     },
     [](const std::string&) {
       return std::vector<std::string>{LibraryLine + "refused: signature record missing"};
     },
     true, "REPORTS is not a real folder"},
    {"UpdateLogIsALink",
     [](Form1Test& t) {
       t.Stage(t.library_, false);
       test::WriteFile(t.folder_ + "elsewhere.txt", "");
       fs::remove(t.folder_ + LogName);
       fs::create_symlink(t.folder_ + "elsewhere.txt", t.folder_ + LogName);
     },
     [](const std::string&) {
       return std::vector<std::string>{LibraryLine + "refused: signature record missing"};
     },
     true, "REPORTS/UPDATE.TXT is a link"},
};

TEST_P(Outcome, EachComponentsOutcomeIsLoggedAndAnyNotInstalledIsTold) {
  const OutcomeCase& c = GetParam();
  test::WriteFile(folder_ + LogName, "earlier line\r\n");
  c.prepare(*this);
  const std::vector<std::string> lines = c.lines(folder_);
  Form1 form(folder_, QuickTiming(), Messages());
  ASSERT_TRUE(form.Load());
  form.InstallationTick();
  if (c.logFailure == nullptr) {
    std::string log = "earlier line\r\n";
    for (const std::string& line : lines) log += "Update Manager - " + line + "\r\n";
    EXPECT_EQ(UpdateLog(), log);
  } else {
    EXPECT_EQ(test::ReadFile(folder_ + "elsewhere.txt"), "");
    EXPECT_TRUE(!fs::exists(folder_ + "elsewhere") || fs::is_empty(folder_ + "elsewhere"));
  }
  if (!c.told) {
    EXPECT_TRUE(messages_.empty());
  } else {
    ASSERT_EQ(messages_.size(), 1u);
    std::string text = "Not every new component could be installed:\n\n";
    for (const std::string& line : lines) text += line + "\n";
    text += "\nWhat was not installed stays as it was. ";
    text += c.logFailure == nullptr
                ? "These lines are also in " + LogName + "."
                : "These lines could not be written to " + LogName + " (" + c.logFailure + ").";
    text += "\nKestrelon starts again after this message.";
    EXPECT_EQ(messages_[0], text);
  }
  EXPECT_FALSE(WaitForStart().empty());  // the program starts all the same
}

INSTANTIATE_TEST_SUITE_P(Table, Outcome, ::testing::ValuesIn(OutcomeCases), RowName<OutcomeCase>);

TEST_F(Form1Test, FormHasItsLookAndEveryTextFits) {
  Form1 form(folder_);
  EXPECT_EQ(form.size(), QSize(312, 145));
  EXPECT_EQ(form.windowTitle(), "Kestrelon Update Manager");
  EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(QFontInfo(form.font()).fixedPitch());
  EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0, 128, 0));
  const std::map<QString, std::pair<QString, QColor>> look = {
      {"Label1", {"Kestrelon Intelligent Auto Updater", Qt::yellow}},
      {"Label2", {"Program task:", QColor(0, 255, 0)}},
      {"Label3", {"Scanner task:", QColor(0, 255, 0)}},
      {"Label4", {"Pattern task:", QColor(0, 255, 0)}},
      {"Label5", {"nothing to update", Qt::white}},
      {"Label8", {"[\\] Unloading old Modules [\\]", Qt::black}},
  };
  for (const auto& [name, textAndColour] : look) {
    auto* label = form.findChild<QLabel*>(name);
    ASSERT_NE(label, nullptr) << name.toStdString();
    label->setText(textAndColour.first);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), textAndColour.second);
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
        << name.toStdString();
    EXPECT_LE(label->fontMetrics().height(), label->height()) << name.toStdString();
  }
  EXPECT_EQ(form.findChild<QLabel*>("Label1")->palette().color(QPalette::Window),
            QColor(0, 192, 0));
  EXPECT_EQ(form.findChild<QLabel*>("Label8")->palette().color(QPalette::Window),
            QColor(0, 192, 0));
}

}  // namespace
}  // namespace kestrelon::update
