// Checks shared by the DOS EXE, DJGPP COFF and TMT tests.
#ifndef KESTRELON_TESTS_UNPACK_EXE_FAMILY_CHECKS_H
#define KESTRELON_TESTS_UNPACK_EXE_FAMILY_CHECKS_H

#include <gtest/gtest.h>

#include "test_support.h"

namespace kestrelon::upx::testing {

// The file fails with 20, leaves no output and the failure report names `message`.
inline void expectRefused(const Bytes& file, const char* message) {
  TempDir dir;
  const Outcome out = unpackReported(dir, file);
  EXPECT_EQ(out.result, 20) << message;
  EXPECT_FALSE(out.outputLeft) << message;
  EXPECT_NE(out.report.find(message), std::string::npos) << out.report;
}

}  // namespace kestrelon::upx::testing

#endif
