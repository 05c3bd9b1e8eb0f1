// Checks shared by the DOS EXE, DJGPP COFF and TMT tests.
#ifndef KESTRELON_TESTS_UNPACK_EXE_FAMILY_CHECKS_H
#define KESTRELON_TESTS_UNPACK_EXE_FAMILY_CHECKS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "test_support.h"

namespace kestrelon::upx::testing {

// A change to the data before compression, with the filter it is packed with and the report
// it must cause.
struct DamageCase {
  const char* label;
  int filter;
  void (*edit)(Bytes&);
  const char* message;
};

// Header versions with the filters a call-trick image can carry: the cto variants take their
// byte from the header from version 11 on, from the data before; versions 8 and 9 know 0x26.
struct FilterVariant {
  int version;
  int filter;
  uint8_t cto;
};
inline const std::vector<FilterVariant>& filterVariants() {
  static const std::vector<FilterVariant> variants = {
      {11, 0, 0},       {11, 0x11, 0}, {11, 0x16, 0},   {11, 0x24, 0x3F}, {11, 0x26, 0x7E},
      {10, 0x26, 0x51}, {10, 0x13, 0}, {9, 0x26, 0x22}, {8, 0, 0}};
  return variants;
}

// Packs with every method and filter variant on top of `base` and expects `expected` back.
template <class Options, class Pack>
void expectEveryVariantRestores(const Bytes& expected, const Options& base, Pack pack) {
  TempDir dir;
  for (int method = 2; method <= 7; ++method) {
    for (const FilterVariant& v : filterVariants()) {
      Options o = base;
      o.method = method;
      o.version = v.version;
      o.filter = v.filter;
      o.cto = v.cto;
      Bytes restored;
      ASSERT_EQ(unpackBytes(dir, pack(o), &restored), 0)
          << method << " v" << v.version << " filter " << v.filter;
      EXPECT_TRUE(restored == expected) << method << " v" << v.version << " filter " << v.filter;
    }
  }
}

}  // namespace kestrelon::upx::testing

#endif
