// The engine bridge bound to the fake engine: start-up, the wrappers, the host message box.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "Engine/include/kestrelon/kestrelon.h"
#include "app/core/engine.h"
#include "app/core/program_state.h"
#include "platform/program_files.h"
#include "platform/program_folder.h"
#include "scan_test_support.h"

namespace kestrelon {
namespace {

class EngineBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = testing::UseScratchProgramFolder(FAKE_ENGINE_LIBRARY);
    testing::ResetProgramState();
    recorder_.Install();
  }
  void TearDown() override { ResetServices(); }
  std::string program_;
  testing::Recorder recorder_;
};

TEST_F(EngineBridge, StartUpChecksTheSignatureAndSetsTheVersionTexts) {
  struct Case {
    const char* head;
    bool message;
  };
  for (const Case& c : {Case{"KESTRELONTRZ\x01\x02", false}, Case{"KESTRELONTRZ", false},
                        Case{"kestrelontrz", true}, Case{"KESTRELONTR", true}, Case{"", true}}) {
    SCOPED_TRACE(c.head);
    recorder_.messages.clear();
    testing::WriteFile(program_ + files::PatternFile, c.head);
    State().engineVersionText = "1.0.5";
    ASSERT_TRUE(InitEngine());
    EXPECT_EQ(recorder_.messages.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(recorder_.messages[0], std::string("Kestrelon|") + WrongSignatureMessage);
    }
    EXPECT_EQ(State().engineVersionText, "0.8.8");
    EXPECT_EQ(State().patternVersionText, "1.2.3");
  }
  std::remove((program_ + files::PatternFile).c_str());
  recorder_.messages.clear();
  ASSERT_TRUE(InitEngine());
  EXPECT_EQ(recorder_.messages.size(), 1u);  // a missing file is a wrong signature
}

TEST_F(EngineBridge, StartUpLoadsTheLibraryFromTheProgramFolderAsItsCurrentFolder) {
  ASSERT_TRUE(InitEngine());
  const std::string log = testing::FakeEngineLog();
  EXPECT_NE(log.find("init\ntype " + program_ + "KESTRELON.DAT\n"), std::string::npos);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(AddBackslash(cwd), program_);
}

TEST_F(EngineBridge, WrappersPassResultsOnAndNamesAreTrimmed) {
  EXPECT_EQ(VirusName(0), "");
  EXPECT_EQ(VirusName(-3), "");
  EXPECT_EQ(VirusName(7), "Fake.Virus.7");
  const std::string file = testing::FreshTestFolder("f") + "x";
  testing::WriteFile(file, "FAKE virus=-4 kind=3");
  EXPECT_EQ(ScanFile(testing::OpenedFile(file).fd()), 0);  // a negative result is clean
  EXPECT_EQ(FileType(testing::OpenedFile(file).fd()), 3);
  testing::WriteFile(file, "FAKE virus=12");
  EXPECT_EQ(ScanFile(testing::OpenedFile(file).fd()), 12);
  EXPECT_EQ(EngineSymbol("FakeEngine_Log") != nullptr, true);
  EXPECT_TRUE(recorder_.messages.empty());
  // A function the library lacks is a run-time error at its call: the message, then the end.
  EXPECT_EQ(EngineSymbol("No_Such_Export"), nullptr);
  EXPECT_EQ(recorder_.messages,
            std::vector<std::string>{"Kestrelon|" + RuntimeErrorText("No_Such_Export")});
  EXPECT_EQ(recorder_.CallsStartingWith("end"), std::vector<std::string>{"end 1"});
}

TEST_F(EngineBridge, TheLibraryShowsItsMessagesThroughTheHost) {
  ASSERT_TRUE(InitEngine());
  auto say = reinterpret_cast<void (*)(const char*)>(EngineSymbol("FakeEngine_Say"));
  ASSERT_NE(say, nullptr);
  say("hello from the engine");
  EXPECT_EQ(recorder_.messages, std::vector<std::string>{"Fake engine|hello from the engine"});
}

// The start-up learns whether any signature is loaded: the header's count, and the library's
// word when the load failed (the count then still says what the header announced).
TEST_F(EngineBridge, StartUpNotesWhenNoSignatureIsLoaded) {
  struct Case {
    const char* label;
    const char* count;    // FAKE_PATTERN_COUNT, nullptr for the fake's own
    const char* message;  // what the library said before the start-up asked
    bool noSignatures;
  };
  // The failed load comes last: the library's word holds for the rest of the process.
  for (const Case& c :
       {Case{"signatures", nullptr, nullptr, false},
        Case{"an empty pattern file", "0", nullptr, true},
        Case{"a message that is no load failure", nullptr, "hello", false},
        Case{"a pattern file that failed to load", "3", KESTRELON_LOAD_FAILED_MESSAGE, true}}) {
    SCOPED_TRACE(c.label);
    if (c.count)
      setenv("FAKE_PATTERN_COUNT", c.count, 1);
    else
      unsetenv("FAKE_PATTERN_COUNT");
    if (c.message)
      reinterpret_cast<void (*)(const char*)>(EngineSymbol("FakeEngine_Say"))(c.message);
    ASSERT_TRUE(InitEngine());
    EXPECT_EQ(State().noSignatures, c.noSignatures);
  }
  unsetenv("FAKE_PATTERN_COUNT");
}

// Between two blocks the engine lets the program serve its events; a Stop ends the engine's
// scan only inside the walk's StoppableScan, never a drop's scan after an earlier Stop.
TEST_F(EngineBridge, TheScanYieldServesEventsAndStopsOnlyAStoppableScan) {
  struct Case {
    const char* label;
    bool stoppable;
    bool stopRequested;
    int16_t result;
    bool cutShort;
  };
  const std::string file = testing::FreshTestFolder("f") + "x";
  testing::WriteFile(file, "FAKE virus=5 yield=3");
  for (const Case& c : {Case{"a drop's scan after a Stop", false, true, 5, false},
                        Case{"a walk's scan", true, false, 5, false},
                        Case{"a walk's scan with Stop pressed", true, true, 0, true}}) {
    SCOPED_TRACE(c.label);
    State().flags.StopRequested = c.stopRequested;
    recorder_.eventsServed = 0;
    std::optional<StoppableScan> scan;
    if (c.stoppable) scan.emplace();
    EXPECT_EQ(ScanFile(testing::OpenedFile(file).fd()), c.result);
    EXPECT_EQ(recorder_.eventsServed, c.cutShort ? 1 : 3);
    EXPECT_EQ(scan && scan->CutShort(), c.cutShort);
  }
}

TEST(VersionText, TheStartUpRule) {
  struct Case {
    int32_t number;
    const char* text;
  };
  for (const Case& c : {Case{123, "1.2.3"}, Case{100, "1.0.0"}, Case{998, "9.9.8"},
                        Case{88, "0.8.8"}, Case{45, "0.4.5"}, Case{10, "0.1.0"}, Case{98, "0.9.8"},
                        Case{7, "0.0.7"}, Case{0, "0.0.0"}, Case{99, "keep"}, Case{999, "keep"},
                        Case{1000, "keep"}, Case{-1, "keep"}, Case{32767, "keep"}}) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(VersionText(c.number, "keep"), c.text);
  }
}

}  // namespace
}  // namespace kestrelon
