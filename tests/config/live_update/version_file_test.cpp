// The version file's forms, the available-version texts and the comparison with what is
// installed.
#include "config/live_update/version_file.h"

#include <gtest/gtest.h>

namespace kestrelon::live_update {
namespace {

// One parsing row: a test name, the file text, and the expected program, engine and pattern
// numbers in that order, or nullopt when ParseVersionFile must refuse the text.
struct ParseCase {
  const char* what;
  std::string text;
  std::optional<std::array<int, 3>> versions;  // nothing: not a version file
};

class VersionFileForms : public ::testing::TestWithParam<ParseCase> {};

TEST_P(VersionFileForms, ReadAsTheServerWroteThem) {
  const ParseCase& c = GetParam();
  const auto parsed = ParseVersionFile(c.text);
  // Whether a result exists is checked first, so a refused text matching an expected refusal ends
  // the test with nothing more to compare.
  ASSERT_EQ(parsed.has_value(), c.versions.has_value());
  if (!parsed) return;
  EXPECT_EQ(parsed->program, (*c.versions)[0]);
  EXPECT_EQ(parsed->engine, (*c.versions)[1]);
  EXPECT_EQ(parsed->pattern, (*c.versions)[2]);
}

using V = std::array<int, 3>;
// The rows cover commas and all three line-break forms, quotes that hide commas, rounding half to
// even (108.5 gives 108, 101.51 gives 102), the signed 16-bit range -32768..32767 checked after
// rounding (32767.5 becomes 32768 and is refused), and pages that are no version file at all.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionFileForms,
    ::testing::Values(
        ParseCase{"commas", "108,88,101", V{108, 88, 101}},
        ParseCase{"line breaks", "108\r\n88\r\n101\r\n", V{108, 88, 101}},
        ParseCase{"bare LF and CR", "108\n88\r101", V{108, 88, 101}},
        ParseCase{"leading blanks", "  108, \t88,   101", V{108, 88, 101}},
        ParseCase{"quoted items", "\"108\",\"88\" ,\"101\"", V{108, 88, 101}},
        ParseCase{"a comma inside quotes", "\"108,5\",88,101", V{108, 88, 101}},
        ParseCase{"blank lines between items", "\r\n108\r\n\r\n88\r\n  \r\n101", V{108, 88, 101}},
        ParseCase{"fractions round to even", "108.5,88.49,101.51", V{108, 88, 102}},
        ParseCase{"text after the number", "108abc,88 beta,101", V{108, 88, 101}},
        ParseCase{"signs", "+108,-1,101", V{108, -1, 101}},
        ParseCase{"items after the third", "108,88,101,999,junk", V{108, 88, 101}},
        ParseCase{"16-bit edges", "32767,-32768,0", V{32767, -32768, 0}},
        ParseCase{"NUL inside", std::string("108\0,88,101", 11), V{108, 88, 101}},
        ParseCase{"two items", "108,88", std::nullopt},
        ParseCase{"two items and a blank line", "108\r\n88\r\n\r\n", std::nullopt},
        ParseCase{"empty", "", std::nullopt}, ParseCase{"blanks only", "   \r\n ", std::nullopt},
        ParseCase{"over 16 bits", "108,32768,101", std::nullopt},
        ParseCase{"rounds over 16 bits", "108,32767.5,101", std::nullopt},
        ParseCase{"under 16 bits", "-32769,88,101", std::nullopt},
        ParseCase{"a huge number", "108,88," + std::string(400, '9'), std::nullopt},
        ParseCase{"an unclosed quote", "\"108,88,101", std::nullopt},
        // What a proxy, a portal or a moved server sends in its place.
        ParseCase{"an HTML page",
                  "<!DOCTYPE html>\r\n<html>\r\n<head><title>Moved</title></head>\r\n"
                  "<body>108,88,101</body>\r\n</html>\r\n",
                  std::nullopt},
        ParseCase{"a login page", "<html><body><form>User, password, login</form>", std::nullopt},
        ParseCase{"text", "Service temporarily unavailable,\nplease try again,\nlater",
                  std::nullopt},
        ParseCase{"text alone is no version", "abc,88,101", std::nullopt},
        ParseCase{"an empty place between commas", "108,,101", std::nullopt},
        ParseCase{"a sign or a point alone", "108,-,.", std::nullopt}),
    [](const ::testing::TestParamInfo<ParseCase>& param) {
      // gtest accepts only letters, digits and underscores in parameter names, so "bare LF and CR"
      // becomes "bare_LF_and_CR". Two rows whose names map to the same text would clash, so each
      // `what` must stay distinct after this mapping.
      std::string name = param.param.what;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// Numbers 0 to 999 become three dotted digits (88 gives "0.8.8", 5 gives "0.0.5"). From 1000 up,
// and below 0, the plain decimal is shown.
TEST(VersionNumberToText, EveryNumberGetsAText) {
  struct Case {
    int number;
    const char* text;
  };
  for (const Case& c :
       {Case{108, "1.0.8"}, Case{100, "1.0.0"}, Case{250, "2.5.0"}, Case{998, "9.9.8"},
        Case{999, "9.9.9"}, Case{88, "0.8.8"}, Case{57, "0.5.7"}, Case{10, "0.1.0"},
        Case{99, "0.9.9"}, Case{5, "0.0.5"}, Case{0, "0.0.0"}, Case{1000, "1000"},
        Case{32767, "32767"}, Case{-1, "-1"}, Case{-32768, "-32768"}}) {
    // Streaming the number names the failing row in the message.
    EXPECT_EQ(VersionNumberToText(c.number), c.text) << c.number;
  }
}

// The expectations fit joining those characters and reading them as a decimal: "1.0" joins to "10"
// and gives 10, not 100. Text with no digits, and empty text, give 0.
TEST(VersionTextToNumber, TakesTheFirstThirdAndFifthCharacters) {
  EXPECT_EQ(VersionTextToNumber("1.0.8"), 108);
  EXPECT_EQ(VersionTextToNumber("0.8.8"), 88);
  EXPECT_EQ(VersionTextToNumber("0.0.5"), 5);
  EXPECT_EQ(VersionTextToNumber("1.0"), 10);
  EXPECT_EQ(VersionTextToNumber("?.?.?"), 0);
  EXPECT_EQ(VersionTextToNumber(""), 0);
  // Only newer numbers download: equal or lower never do.
  EXPECT_FALSE(VersionTextToNumber("1.0.8") < 108);
  // A number one step above the installed 108 compares as newer.
  EXPECT_TRUE(VersionTextToNumber("1.0.8") < 109);
  EXPECT_FALSE(VersionTextToNumber("0.8.8") < 88);
}

}  // namespace
}  // namespace kestrelon::live_update
