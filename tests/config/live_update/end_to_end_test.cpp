// One live update from end to end: the program fetches a signed new pattern file from the test
// server and hands over to Update (the applier's own run, without the eight seconds it gives the
// program to end), which installs it once the program has let go of its lock and starts the
// program again; the restarted program reports the new pattern version.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/core/program_state.h"
#include "app/core/support_address.h"
#include "config/live_update/frm_update.h"
#include "config/live_update/hand_over.h"
#include "platform/instance_lock.h"
#include "platform/program_files.h"
#include "platform/program_folder.h"
#include "platform/update_signature.h"
#include "tests/gui/gui_test_support.h"
#include "tests/support/folder_events.h"
#include "tests/update/signing_keys.h"
#include "tools/pattern_list.h"
#include "update_test_server.h"

namespace kestrelon::live_update {
namespace {

namespace fs = std::filesystem;

TEST(LiveUpdateEndToEnd, ANewPatternFileArrivesIsInstalledAndTheRestartedProgramRunsIt) {
  testing::App();
  const std::string folder = testing::FreshTestFolder("program");
  const fs::path built = KESTRELON_PROGRAM_FOLDER;
  for (const char* file : {files::EngineLibrary, files::PatternFile}) {
    fs::copy_file(built / file, folder + file);
  }
  fs::copy_file(KESTRELON_QUICK_UPDATE, folder + files::UpdateBinary);
  fs::copy_file(KESTRELON_RESTARTED_PROGRAM, folder + files::ProgramBinary);
  fs::create_directories(folder + files::ReportsFolder);
  const auto keys = test::MakeKeyPair(folder + "signer");
  fs::rename(keys.publicKey, folder + files::TrustedUpdateKey);
  OverrideProgramFolder(folder);

  const std::string patterns = tools::MakePatternFile({{"Kestrelon.Newer.Test", "4b4553545245"}},
                                                      101, files::PatternFileSignature);
  const std::string unsignedCopy = folder + "new.dat";
  test::WriteFile(unsignedCopy, patterns);
  const auto record =
      update_signature::SignComponent(unsignedCopy, files::PatternFile, 101, keys.privateKey);
  ASSERT_TRUE(record.has_value());
  testing::UpdateTestServer server;
  testing::Scenario versions;
  versions.body = "108,88,101";
  server.Answer("GET", "/downloads/updates/kestrelon.ver", versions);
  server.Offer("/downloads/updates/kestrelon.dat", QByteArray::fromStdString(patterns));
  testing::Scenario signature;
  signature.body = QByteArray::fromStdString(update_signature::FormatRecord(*record));
  server.Answer("GET", "/downloads/updates/kestrelon.dat.sig", signature);
  OverrideUpdateServerHost(server.Host());

  testing::ResetProgramState();
  State().interfaceVersionText = "1.0.8";
  State().engineVersionText = "0.8.8";
  State().patternVersionText = "1.0.0";
  testing::Recorder recorder;
  recorder.Install();
  // This test process plays the running program: it holds the single-instance lock, which the
  // hand-over lets go of.
  InstanceLock lock;
  ASSERT_EQ(lock.TryTake(folder + files::InstanceLockFile).outcome, LockOutcome::Taken);
  const HandOver saved = ProgramHandOver();
  bool ended = false;
  ProgramHandOver().endProgram = [&] {
    lock.Release();
    ended = true;
  };

  testing::FolderEvents events(folder);
  ASSERT_TRUE(events.Watching());
  auto* window = new frmUpdate;
  window->OnConnectClicked();
  ASSERT_TRUE(ended) << "no hand-over";
  EXPECT_EQ(recorder.messages,
            std::vector<std::string>{"Kestrelon|This program will now restart..."});

  // The restarted program writes its report in one go; Update has installed the new pattern file
  // before it started it.
  EXPECT_TRUE(events.WaitUntilWritten("restarted.txt", std::chrono::seconds(60)));
  EXPECT_EQ(testing::ReadFile(folder + "restarted.txt"),
            "interface 1.0.8\nengine 0.8.8\npattern 1.0.1\n");
  EXPECT_EQ(testing::ReadFile(folder + files::PatternFile), patterns);
  EXPECT_FALSE(fs::exists(folder + files::StagingFolder));

  window->close();
  testing::Settle();
  ProgramHandOver() = saved;
  OverrideUpdateServerHost(DefaultUpdateServerHost);
  ResetServices();
}

}  // namespace
}  // namespace kestrelon::live_update
