// A library without the functions that the start-up does not call: the program starts, and a
// function that it then lacks is a run-time error at the call that needs it.
#include <gtest/gtest.h>

#include "app/core/archive_scan.h"
#include "app/core/engine.h"
#include "app/core/program_state.h"
#include "scan_test_support.h"

namespace kestrelon {
namespace {

class PartialEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::UseScratchProgramFolder(FAKE_PARTIAL_ENGINE_LIBRARY);
    testing::ResetProgramState();
    recorder_.Install();
  }
  void TearDown() override { ResetServices(); }
  testing::Recorder recorder_;
};

TEST_F(PartialEngine, StartsWithoutTheFunctionsItNeverCalls) {
  ASSERT_TRUE(InitEngine());
  EXPECT_TRUE(recorder_.messages.empty());
  EXPECT_EQ(State().engineVersionText, "0.8.8");
  EXPECT_EQ(ScanFile(-1), 0);  // no file open: the library reads nothing
  EXPECT_TRUE(recorder_.CallsStartingWith("end").empty());
}

TEST_F(PartialEngine, AMissingFunctionIsARunTimeErrorAtItsCall) {
  struct Case {
    const char* exportName;
    void (*call)();
  };
  for (const Case& c : {
           Case{"Kestrelon_UPX_Unpack", [] { EXPECT_EQ(UpxUnpack(-1, -1, "b"), 20); }},
           // The archive is not taken for one without members: the scan says why it cannot.
           Case{"Wiz_SingleEntryUnzip",
                [] {
                  ScanZipArchive({-1, "/nonexistent.zip"});
                }},
       }) {
    SCOPED_TRACE(c.exportName);
    recorder_.messages.clear();
    recorder_.calls.clear();
    c.call();
    ASSERT_FALSE(recorder_.messages.empty());
    EXPECT_EQ(recorder_.messages.front(), "Kestrelon|" + RuntimeErrorText(c.exportName));
    const auto ends = recorder_.CallsStartingWith("end");
    ASSERT_FALSE(ends.empty());
    EXPECT_EQ(ends.front(), "end 1");
  }
}

}  // namespace
}  // namespace kestrelon
