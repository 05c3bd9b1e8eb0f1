/*
 * Guarded runs a body and, when it throws, returns the given fallback and writes one line to
 * standard error, "kestrelon: <name> stopped: <message>". GuardedSlot binds an object and a member
 * function into a callable that does the same for each call.
 */
#include "platform/boundary_guard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace kestrelon {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Not derived from std::exception, so the guard has no message to show and reports it as an
// unknown exception.
struct NotAStandardException {};

TEST(BoundaryGuard, AnExceptionEndsOnlyTheCallWhichAnswersItsFallbackAndSaysWhere) {
  struct Case {
    const char* label;
    void (*raise)();
    const char* line;
  };
  const Case cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); },
       "kestrelon: Kestrelon_Scan_File stopped: std::bad_alloc\n"},
      {"standard", [] { throw std::runtime_error("disk gone"); },
       "kestrelon: Kestrelon_Scan_File stopped: disk gone\n"},
      {"anything else", [] { throw NotAStandardException(); },
       "kestrelon: Kestrelon_Scan_File stopped: unknown exception\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CaptureStderr();
    // The body never reaches its return of 0, so the 20 that comes back can only be the fallback.
    const int answer = Guarded("Kestrelon_Scan_File", 20, [&] {
      c.raise();
      return 0;
    });
    EXPECT_EQ(answer, 20);
    EXPECT_EQ(GetCapturedStderr(), c.line);
    CaptureStderr();
    bool reached = false;
    // The form without a fallback returns nothing. Only the start of its line is checked because
    // the message after it is the same one checked above.
    Guarded("PanelScan::OnStartClicked", [&] {
      c.raise();
      reached = true;
    });
    EXPECT_FALSE(reached);
    EXPECT_THAT(GetCapturedStderr(), ::testing::StartsWith("kestrelon: PanelScan::OnStartClicked"));
  }
}

TEST(BoundaryGuard, ACallThatReturnsIsPassedThroughUntouchedAndSilent) {
  CaptureStderr();
  // A body that returns answers its own value, 2 here, never the fallback of -1.
  EXPECT_EQ(Guarded("Kestrelon_File_Type", -1, [] { return 2; }), 2);
  const std::string text =
      Guarded("name", std::string("fallback"), [] { return std::string("answer"); });
  EXPECT_EQ(text, "answer");
  EXPECT_EQ(GetCapturedStderr(), "");
}

TEST(BoundaryGuard, AGuardedSlotCallsItsHandlerWithTheSignalsArguments) {
  struct Window {
    std::string seen;
    void OnClicked(int button, const std::string& where) {
      if (button < 0) throw std::runtime_error("no such button");
      seen += where + std::to_string(button);
    }
  } window;
  const auto slot = GuardedSlot("Window::OnClicked", &window, &Window::OnClicked);
  slot(1, "left");
  CaptureStderr();
  // The throw is reported and stops only this call, so the slot still works for the next call and
  // seen gains nothing from it.
  slot(-1, "none");
  EXPECT_EQ(GetCapturedStderr(), "kestrelon: Window::OnClicked stopped: no such button\n");
  slot(2, "right");
  EXPECT_EQ(window.seen, "left1right2");
}

}  // namespace
}  // namespace kestrelon
