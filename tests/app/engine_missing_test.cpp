// Start-up without the engine library: the signature message first, then the library message,
// and the caller is told to end the program.
#include <gtest/gtest.h>

#include "engine.h"
#include "program_files.h"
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
  EXPECT_EQ(ScanFile(program + files::PatternFile), 0);
  EXPECT_EQ(VirusName(1), "");
  EXPECT_EQ(UpxUnpack("/nonexistent", "/nonexistent2"), 20);
  ResetServices();
}

}  // namespace
}  // namespace kestrelon
