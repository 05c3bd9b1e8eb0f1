// Start-up without the engine library: the signature message first, then the library message,
// and the caller is told to end the program. A call after it is a run-time error.
#include <gtest/gtest.h>

#include "app/core/engine.h"
#include "platform/program_files.h"
#include "scan_test_support.h"

namespace kestrelon {
namespace {

TEST(EngineMissing, StartUpShowsBothMessagesInOrderAndFails) {
  const std::string program = testing::UseScratchProgramFolder("");
  testing::WriteFile(program + files::PatternFile, "WRONG");
  testing::Recorder recorder;
  recorder.Install();
  EXPECT_FALSE(InitEngine());
  EXPECT_EQ(recorder.messages,
            (std::vector<std::string>{std::string("Kestrelon|") + WrongSignatureMessage,
                                      "*** ERROR ***|KESTRELON.DLL not found !"}));
  EXPECT_TRUE(recorder.CallsStartingWith("end").empty());  // the start-up ends it itself

  recorder.messages.clear();
  EXPECT_EQ(ScanFile(testing::OpenedFile(program + files::PatternFile).fd()), 0);
  EXPECT_EQ(VirusName(1), "");
  EXPECT_EQ(UpxUnpack(-1, -1, "nonexistent"), 20);
  const std::string runtimeError =
      "Kestrelon|Run-time error: the engine library libkestrelon.so cannot be loaded.";
  EXPECT_EQ(recorder.messages, std::vector<std::string>(3, runtimeError));
  EXPECT_EQ(recorder.CallsStartingWith("end"), std::vector<std::string>(3, "end 1"));
  ResetServices();
}

}  // namespace
}  // namespace kestrelon
