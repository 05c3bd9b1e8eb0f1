// Shared pieces of the PE handler's tests: the MinGW-built originals, the outside checker,
// and small edits of packed files.
#ifndef KESTRELON_TESTS_UNPACK_PE_TEST_SUPPORT_H
#define KESTRELON_TESTS_UNPACK_PE_TEST_SUPPORT_H

#include <cstdint>
#include <optional>
#include <string>

#include "test_support.h"
#include "tests/forge/forge.h"
#include "tests/forge/pe_forge.h"

namespace kestrelon::upx::testing {

// The original's bytes, or nothing when the cross compiler did not build it.
std::optional<Bytes> peOriginal(const std::string& name);
std::string peOriginalPath(const std::string& name);

// Runs the outside parser's comparison; returns its exit status (0 same, 1 differences, 3 no
// parser) and its report.
int comparePe(const std::string& original, const std::string& restored, std::string* report);

// The file bytes of data directory `index` of a PE file (empty when it has none).
Bytes directoryBytes(const Bytes& pe, int index);

}  // namespace kestrelon::upx::testing

#define SKIP_WITHOUT_ORIGINAL(var, name)                                 \
  const auto var##_holder = ::kestrelon::upx::testing::peOriginal(name); \
  if (!var##_holder) GTEST_SKIP() << "no MinGW-built " << (name);        \
  const ::kestrelon::forge::Bytes& var = *var##_holder

#endif
