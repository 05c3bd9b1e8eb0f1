// The applier never installs a signed component that is older than the installed one: the
// installed version comes from the pattern file's header, or from the signature record kept
// beside the program and the library (else the version this build shipped with).
#include "update/installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Engine/core/engine_api.h"
#include "platform/posix_file.h"
#include "platform/program_files.h"
#include "platform/update_signature.h"
#include "signing_keys.h"
#include "tests/support/ordinary_user_files.h"
#include "update/installed_versions.h"

namespace kestrelon::update {
namespace {

namespace fs = std::filesystem;
namespace sig = update_signature;

constexpr std::size_t Program = 0;
constexpr std::size_t Library = 1;
constexpr std::size_t Patterns = 2;

// A pattern file whose header says `version`.
std::string PatternBytes(int version, const std::string& body = "records") {
  std::string bytes = "KESTRELONTRZ";
  bytes += static_cast<char>(version & 0xFF);
  bytes += static_cast<char>(version >> 8);
  bytes += std::string(2, '\0') + body;
  return bytes;
}

// The helpers are public: the table's rows prepare the program folder through them.
class RollbackFixture : public ::testing::Test {
 public:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = test::FreshFolder(std::string("rollback-") + test->name());
    staging_ = StagingFolderOf(folder_) + "/";
    const auto keys = test::MakeKeyPair(folder_ + "signer");
    privateKey_ = keys.privateKey;
    fs::rename(keys.publicKey, folder_ + files::TrustedUpdateKey);
    test::WriteFile(folder_ + files::ProgramBinary, "installed program");
    test::WriteFile(folder_ + files::EngineLibrary, "installed library");
    test::WriteFile(folder_ + files::PatternFile, PatternBytes(100));
  }

  const Component& Of(std::size_t component) const { return Components()[component]; }

  // A record for the file at path, signed as `version` of the component.
  std::string Record(const std::string& path, std::size_t component, int version,
                     const std::string& key = "") const {
    const auto record = sig::SignComponent(path, Of(component).installedName, version,
                                           key.empty() ? privateKey_ : key);
    EXPECT_TRUE(record.has_value());
    return record ? sig::FormatRecord(*record) : "";
  }

  void Stage(std::size_t component, const std::string& bytes, int version) {
    fs::create_directories(staging_);
    const std::string path = staging_ + Of(component).stagedName;
    test::WriteFile(path, bytes);
    test::WriteFile(path + sig::RecordSuffix, Record(path, component, version));
  }

  // The record an earlier update left beside the installed component.
  void KeepRecord(std::size_t component, int version, const std::string& key = "") {
    test::WriteFile(KeptRecordPath(folder_, Of(component)),
                    Record(folder_ + Of(component).installedName, component, version, key));
  }

  std::string OtherKey() const { return test::MakeKeyPair(folder_ + "other").privateKey; }
  void InstalledBytes(std::size_t component, const std::string& bytes) const {
    test::WriteFile(folder_ + Of(component).installedName, bytes);
  }

  std::string Installed(std::size_t component) const {
    return test::ReadFile(folder_ + Of(component).installedName);
  }
  // Private copies the applier left in the program folder.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      if (posix::IsTemporaryName(name, files::ReplacementPrefix)) names.push_back(name);
      for (const Component& component : Components()) {
        const std::string stem = std::string(component.installedName) + ".";
        if (name.starts_with(stem) && name != stem + "sig") names.push_back(name);
      }
    }
    return names;
  }
  bool StillStaged(std::size_t component) const {
    return fs::exists(staging_ + Of(component).stagedName);
  }

  std::string folder_;
  std::string staging_;
  std::string privateKey_;
};

struct RollbackCase {
  const char* label;
  std::function<void(RollbackFixture&)> prepare;
  std::size_t component;
  InstallOutcome outcome;
};

void PrintTo(const RollbackCase& row, std::ostream* out) { *out << row.label; }

class Rollback : public RollbackFixture, public ::testing::WithParamInterface<RollbackCase> {};

const RollbackCase RollbackCases[] = {
    {"PatternFileOlderThanItsHeader",
     [](RollbackFixture& f) { f.Stage(Patterns, PatternBytes(50), 50); }, Patterns,
     InstallOutcome::Older},
    {"PatternFileOfTheSameVersion",
     [](RollbackFixture& f) { f.Stage(Patterns, PatternBytes(100, "again"), 100); }, Patterns,
     InstallOutcome::Installed},
    {"PatternFileNewer", [](RollbackFixture& f) { f.Stage(Patterns, PatternBytes(150), 150); },
     Patterns, InstallOutcome::Installed},
    {"ProgramOlderThanItsKeptRecord",
     [](RollbackFixture& f) {
       f.KeepRecord(Program, 300);
       f.Stage(Program, "program 200", 200);
     },
     Program, InstallOutcome::Older},
    {"LibraryOlderThanItsKeptRecord",
     [](RollbackFixture& f) {
       f.KeepRecord(Library, 300);
       f.Stage(Library, "library 200", 200);
     },
     Library, InstallOutcome::Older},
    {"ProgramOlderThanTheBuildShipped",
     [](RollbackFixture& f) { f.Stage(Program, "program", ShippedProgramVersion - 1); }, Program,
     InstallOutcome::Older},
    {"LibraryOlderThanTheBuildShipped",
     [](RollbackFixture& f) { f.Stage(Library, "library", engine::EngineVersion - 1); }, Library,
     InstallOutcome::Older},
    {"KeptRecordForOtherBytesIsNotBelieved",
     [](RollbackFixture& f) {
       f.KeepRecord(Library, 300);
       f.InstalledBytes(Library, "replaced by hand");
       f.Stage(Library, "library 200", 200);
     },
     Library, InstallOutcome::Installed},
    {"KeptRecordOfAnotherKeyIsNotBelieved",
     [](RollbackFixture& f) {
       f.KeepRecord(Program, 999, f.OtherKey());
       f.Stage(Program, "program 200", 200);
     },
     Program, InstallOutcome::Installed},
};

TEST_P(Rollback, RefusesWhatIsOlderThanTheInstalledVersion) {
  const RollbackCase& c = GetParam();
  c.prepare(*this);
  const std::string before = Installed(c.component);
  const std::string staged = test::ReadFile(staging_ + Of(c.component).stagedName);
  const InstallReport report = InstallStagedComponents(folder_);
  EXPECT_EQ(report[c.component].outcome, c.outcome) << report[c.component].why;
  if (c.outcome == InstallOutcome::Installed) {
    EXPECT_EQ(Installed(c.component), staged);
    EXPECT_TRUE(fs::exists(KeptRecordPath(folder_, Of(c.component))));
    EXPECT_FALSE(StillStaged(c.component));
  } else {
    EXPECT_EQ(Installed(c.component), before);
    EXPECT_TRUE(StillStaged(c.component));
  }
  EXPECT_TRUE(Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, Rollback, ::testing::ValuesIn(RollbackCases),
                         [](const auto& row) { return std::string(row.param.label); });

// The record kept by one update is what stops the next from going back.
TEST_F(RollbackFixture, AnInstalledComponentsRecordStopsALaterOlderOne) {
  for (std::size_t component : {Program, Library}) {
    Stage(component, "version 200", 200);
    ASSERT_EQ(InstallStagedComponents(folder_)[component].outcome, InstallOutcome::Installed);
    EXPECT_EQ(InstalledVersion(folder_, Of(component)), 200);
    Stage(component, "version 150", 150);
    EXPECT_EQ(InstallStagedComponents(folder_)[component].outcome, InstallOutcome::Older);
    EXPECT_EQ(Installed(component), "version 200");
  }
}

// The staged file changes between its check and its install: renamed over by another file,
// overwritten in place, or replaced by a link. What is installed is what was verified.
struct SwapCase {
  const char* label;
  void (*swap)(const std::string& staged, const std::string& unsigned_);
};

void PrintTo(const SwapCase& row, std::ostream* out) { *out << row.label; }

class SwappedAfterTheCheck : public RollbackFixture,
                             public ::testing::WithParamInterface<SwapCase> {};

const SwapCase SwapCases[] = {
    {"RenamedOver",
     [](const std::string& staged, const std::string& other) { fs::rename(other, staged); }},
    {"WrittenInPlace",
     [](const std::string& staged, const std::string&) {
       test::WriteFile(staged, "unsigned bytes written into the checked file");
     }},
    {"ReplacedByALink",
     [](const std::string& staged, const std::string& other) {
       fs::remove(staged);
       fs::create_symlink(other, staged);
     }},
};

TEST_P(SwappedAfterTheCheck, WhatIsInstalledIsWhatWasChecked) {
  const SwapCase& c = GetParam();
  const std::string signedBytes = PatternBytes(150, "the signed records");
  Stage(Patterns, signedBytes, 150);
  const std::string other = folder_ + "unsigned.dat";
  test::WriteFile(other, PatternBytes(900, "unsigned records"));
  int swaps = 0;
  const InstallReport report =
      InstallStagedComponents(folder_, [&](const Component& component, const std::string& staged) {
        EXPECT_STREQ(component.installedName, files::PatternFile);
        c.swap(staged, other);
        ++swaps;
      });
  EXPECT_EQ(swaps, 1);
  EXPECT_EQ(report[Patterns].outcome, InstallOutcome::Installed) << report[Patterns].why;
  EXPECT_EQ(fs::symlink_status(folder_ + files::PatternFile).type(), fs::file_type::regular);
  EXPECT_EQ(Installed(Patterns), signedBytes);
  EXPECT_EQ(InstalledVersion(folder_, Of(Patterns)), 150);
  EXPECT_TRUE(Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, SwappedAfterTheCheck, ::testing::ValuesIn(SwapCases),
                         [](const auto& row) { return std::string(row.param.label); });

// The applier run by an ordinary user who may not write into the program folder (its own, made
// read-only): the component fails with its reason and stays staged. As root, the files are
// reached as such a user.
TEST_F(RollbackFixture, AProgramFolderTheUserCannotWriteFailsTheComponentWithItsReason) {
  Stage(Patterns, PatternBytes(150), 150);
  ASSERT_TRUE(testing::OwnAsOrdinaryUser(folder_));
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  std::string seen;
  {
    const testing::OrdinaryUserFiles asUser;
    const ComponentResult result = InstallStagedComponents(folder_)[Patterns];
    seen = std::to_string(static_cast<int>(result.outcome)) + " " + result.why;
  }
  fs::permissions(folder_, fs::perms::owner_all);
  EXPECT_EQ(seen, std::to_string(static_cast<int>(InstallOutcome::ReplaceFailed)) +
                      " cannot make a new file beside " + folder_ + files::PatternFile +
                      " (Permission denied)");
  EXPECT_EQ(Installed(Patterns), PatternBytes(100));
  EXPECT_TRUE(StillStaged(Patterns));
  EXPECT_TRUE(Leftovers().empty());
}

// The applier ends in the middle of an install (a kill, a power loss): the new component's
// temporary file beside the installed one has the name of a replacement cut short, which the
// program's start-up removes, and the installed component is as it was.
TEST_F(RollbackFixture, AnInstallCutShortLeavesATemporaryFileOfARecognisedName) {
  Stage(Patterns, PatternBytes(150), 150);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static_cast<void>(
        InstallStagedComponents(folder_, [](const Component&, const std::string&) { _exit(7); }));
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << "the install ran to its end";
  EXPECT_EQ(Installed(Patterns), PatternBytes(100));
  std::vector<std::string> temporaries;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    const std::string name = entry.path().filename().string();
    if (posix::IsTemporaryName(name, files::ReplacementPrefix)) temporaries.push_back(name);
  }
  EXPECT_EQ(temporaries.size(), 1u);
  EXPECT_EQ(test::ReadFile(folder_ + temporaries.at(0)), PatternBytes(150));
}

// FIFOs in the places of a record, a kept record and the installed pattern file: nothing waits
// for a writer, a FIFO record vouches for nothing, and the rest is installed.
TEST_F(RollbackFixture, FifosAreNeverWaitedFor) {
  Stage(Program, "program 200", 200);
  fs::remove(staging_ + Of(Program).stagedName + sig::RecordSuffix);
  ASSERT_EQ(::mkfifo((staging_ + Of(Program).stagedName + sig::RecordSuffix).c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(KeptRecordPath(folder_, Of(Library)).c_str(), 0600), 0);
  Stage(Library, "library 200", 200);
  fs::remove(folder_ + files::PatternFile);
  ASSERT_EQ(::mkfifo((folder_ + files::PatternFile).c_str(), 0600), 0);
  Stage(Patterns, PatternBytes(60), 60);
  alarm(60);  // an open that waits for a writer ends the test here instead of never
  const InstallReport report = InstallStagedComponents(folder_);
  alarm(0);
  EXPECT_EQ(report[Program].outcome, InstallOutcome::Rejected);
  EXPECT_EQ(report[Library].outcome, InstallOutcome::Installed);
  EXPECT_EQ(report[Patterns].outcome, InstallOutcome::Installed);
  EXPECT_EQ(Installed(Patterns), PatternBytes(60));
}

// The record kept beside an installed component tells the next update what is installed. One
// that cannot be written (a folder in its place) does not undo the install, but the outcome says
// so: the next update goes by the version the build shipped with.
TEST_F(RollbackFixture, ARecordThatCannotBeKeptIsNotedBesideTheInstall) {
  fs::create_directory(KeptRecordPath(folder_, Of(Library)));
  Stage(Library, "library 200", 200);
  const InstallReport report = InstallStagedComponents(folder_);
  EXPECT_EQ(report[Library].outcome, InstallOutcome::Installed);
  EXPECT_EQ(Installed(Library), "library 200");
  EXPECT_EQ(report[Library].why, "its signature record could not be kept (Is a directory)");
}

}  // namespace
}  // namespace kestrelon::update
