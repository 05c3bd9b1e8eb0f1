// A bounded, seeded mutation run over every forged fixture: each damaged file must end in 0
// or 20, never crash, and leave no output after a 20. Mutations aim at the header (with its
// checksum mended, so that they reach the handlers) as often as at the rest of the file.
#include <gtest/gtest.h>

#include <random>

#include "fixtures.h"
#include "test_support.h"

namespace kestrelon::upx {
namespace {

using forge::Bytes;

constexpr int MutationsPerFixture = 80;

size_t headerOffset(const Bytes& b) {
  for (size_t i = 0; i + 4 <= b.size(); ++i)
    if (b[i] == 'U' && b[i + 1] == 'P' && b[i + 2] == 'X' && b[i + 3] == '!') return i;
  return 0;
}

Bytes mutate(const Bytes& packed, std::mt19937& rng) {
  Bytes b = packed;
  const size_t header = headerOffset(b);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  static const uint32_t boundary[] = {0,          1,          0x7F,       0x80,
                                      0xFF,       0xFFFF,     0x10000,    0x7FFFFFFF,
                                      0x80000000, 0xFFFFFFFF, 0xFFFFFFFC, 0x3FFFFFFF};
  const int edits = 1 + static_cast<int>(pick(3));
  for (int e = 0; e < edits; ++e) {
    switch (pick(6)) {
      case 0:  // a bit anywhere
        b[pick(b.size())] ^= static_cast<uint8_t>(1u << pick(8));
        break;
      case 1: {  // a header field set to a boundary value, checksum mended
        const size_t at = std::min(b.size() - 1, header + 4 + pick(28));
        const uint32_t v = boundary[pick(std::size(boundary))];
        for (size_t i = 0; i < 4 && at + i < b.size(); ++i)
          b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        testing::resealHeader(b, header);
        break;
      }
      case 2: {  // a boundary value anywhere, in either byte order
        const size_t at = pick(b.size());
        const uint32_t v = boundary[pick(std::size(boundary))];
        const bool big = rng() & 1;
        for (size_t i = 0; i < 4 && at + i < b.size(); ++i)
          b[at + i] = static_cast<uint8_t>(v >> (big ? 8 * (3 - i) : 8 * i));
        break;
      }
      case 3:  // cut the file
        b.resize(1 + pick(b.size()));
        break;
      case 4: {  // a header byte changed, checksum mended
        const size_t at = std::min(b.size() - 1, header + 4 + pick(28));
        b[at] = static_cast<uint8_t>(rng());
        testing::resealHeader(b, header);
        break;
      }
      default:  // a random byte
        b[pick(b.size())] = static_cast<uint8_t>(rng());
        break;
    }
  }
  return b;
}

TEST(UnpackMutation, EveryMutatedFixtureEndsIn0Or20AndLeavesNoOutputAfterAFailure) {
  testing::TempDir dir;
  for (const testing::Fixture& fixture : testing::forgeFixtures()) {
    Bytes restored;
    ASSERT_EQ(testing::unpackBytes(dir, fixture.packed, &restored), 0) << fixture.name;
    ASSERT_TRUE(restored == fixture.original) << fixture.name;
    std::mt19937 rng(static_cast<uint32_t>(std::hash<std::string>{}(fixture.name)));
    int failures = 0;
    for (int i = 0; i < MutationsPerFixture; ++i) {
      const Bytes damaged = mutate(fixture.packed, rng);
      int result = -1;
      testing::captureStderr([&] { result = testing::unpackBytes(dir, damaged); });
      ASSERT_TRUE(result == 0 || result == 20) << fixture.name << " #" << i;
      if (result == 20) {
        ++failures;
        ASSERT_FALSE(testing::exists(dir.path("UNPACK.$$$"))) << fixture.name << " #" << i;
      }
    }
    EXPECT_GT(failures, MutationsPerFixture / 4) << fixture.name;
  }
}

}  // namespace
}  // namespace kestrelon::upx
