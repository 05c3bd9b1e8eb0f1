// The pattern-file maker: what it writes, and what it refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Engine/core/pattern_file_format.h"
#include "engine_test_support.h"

namespace kestrelon::engine {
namespace {

using test::PatternListLine;

TEST(MkdatTest, WritesTheLayout) {
  // The list mixes a comment, blank lines, a CRLF ending and a line of spaces; only the two
  // NAME<TAB>BODY lines become records, and --version fills the header's version field.
  test::ScratchFolder folder;
  const std::string path = folder.File("out.dat");
  ASSERT_EQ(test::RunMaker("# comment\n\n" + PatternListLine("Ab", "4142") + "Cd\t43??\r\n   \n",
                           path, "--version 258"),
            0);
  const std::string file = test::ReadBytes(path);
  // 16 header bytes, two 32-byte directory entries, then two 4-character bodies: 88 bytes.
  ASSERT_EQ(file.size(), 16u + 2 * 32 + 4 + 4);
  EXPECT_EQ(file.substr(0, 12), "KESTRELONTRZ");
  // After the 12-byte signature, version 258 = 0x0102 is stored little-endian as 02 01, then the
  // record count 2 as 02 00.
  EXPECT_EQ(file.substr(12, 4), std::string("\x02\x01\x02\x00", 4));
  std::string first = file.substr(16, 32);
  // Only the 30 name bytes are scrambled, under a key chosen by record index; the entry's last two
  // bytes hold the body length 4, little-endian and plain.
  DescrambleName(reinterpret_cast<uint8_t*>(first.data()), 30, NameKey(0));
  EXPECT_EQ(first, std::string("Ab") + std::string(28, '\0') + std::string("\x04\x00", 2));
  std::string second = file.substr(48, 30);
  DescrambleName(reinterpret_cast<uint8_t*>(second.data()), 30, NameKey(1));
  EXPECT_EQ(second.substr(0, 3), std::string("Cd\0", 3));
  // Bodies follow the directory at 16 + 64 = 80, so the second starts at 84, and the CR before its
  // newline is gone.
  std::string body = file.substr(84, 4);  // each body starts the body cycle afresh
  DescrambleBody(reinterpret_cast<uint8_t*>(body.data()), body.size());
  EXPECT_EQ(body, "43??");
}

TEST(MkdatTest, Refusals) {
  struct Refusal {
    const char* label;
    std::string list;
    std::string options;
    std::string message;
  };
  std::string tooMany;
  for (int i = 0; i < 11000; ++i) tooMany += PatternListLine("N", "414243");
  const std::vector<Refusal> cases = {
      {"name over 30 characters", PatternListLine(std::string(31, 'n'), "414243"), "",
       "line 1: name longer than 30 characters"},
      {"body over 8195 characters", "# c\n" + PatternListLine("N", std::string(8196, '0')), "",
       "line 2: body longer than 8195 characters"},
      {"more than 10999 records", tooMany, "", "line 11000: more than 10999 records"},
      {"line without a tab", "N 414243\n", "", "line 1: not of the form NAME<TAB>BODY"},
      {"empty name", "\t414243\n", "", "line 1: not of the form NAME<TAB>BODY"},
      {"version out of range", "", "--version 65536", "--version wants 0 to 65535"},
      {"short signature", "", "--signature SHORT", "--signature wants exactly 12 characters"},
  };
  test::ScratchFolder folder;
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.label);
    std::string errors;
    // Each refusal exits nonzero and names the offending line or option in the captured errors.
    EXPECT_NE(test::RunMaker(c.list, folder.File("out.dat"), c.options, &errors), 0);
    EXPECT_THAT(errors, ::testing::HasSubstr(c.message));
  }
}

// A folder as standard input opens, and every read of it fails: no file from half a list.
TEST(MkdatTest, AListThatCannotBeReadIsAFailureAndWritesNothing) {
  test::ScratchFolder folder;
  const std::string output = folder.File("out.dat");
  std::string errors;
  // Exactly exit code 1, and no output file exists afterwards.
  EXPECT_EQ(test::RunMakerFrom(folder.Path().string(), output, "", &errors), 1);
  EXPECT_THAT(errors, ::testing::HasSubstr("cannot read the list"));
  EXPECT_FALSE(std::filesystem::exists(output));
}

TEST(MkdatTest, LargestListIsAccepted) {
  std::string list;
  for (int i = 0; i < 10999; ++i) list += PatternListLine(std::string(30, 'n'), "414243");
  test::ScratchFolder folder;
  EXPECT_EQ(test::RunMaker(list + PatternListLine("Last", std::string(8195, '0')),
                           folder.File("out.dat"), ""),
            1);  // one record too many
  // 38 characters are one list line: 30 name characters, a tab, six digits and a newline. Dropping
  // one leaves 10998 records plus the longest body, 10999 in all, which is accepted.
  list.resize(list.size() - 38);
  EXPECT_EQ(test::RunMaker(list + PatternListLine("Last", std::string(8195, '0')),
                           folder.File("out.dat"), ""),
            0);
}

}  // namespace
}  // namespace kestrelon::engine
