// The pattern loader: layout, descrambling, the text rules of a body, and every failure with its
// messages in order.
#include "Engine/core/pattern_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Engine/core/engine_api.h"
#include "Engine/core/pattern_file_format.h"
#include "engine_test_support.h"

namespace kestrelon::engine {
namespace {

using test::Hex;
using test::PatternListLine;
using test::RecordedMessages;
using test::RecordedTexts;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Texts recorded, in this order, at the end of every failed load.
constexpr char CannotAdd[] = "Can not add virus pattern!";
constexpr char InitFailed[] = "ERROR INITIALIZING DATAFILE!";

// SetUp clears recorded messages; MakeFile expects the maker to succeed and returns the written
// path, and Load fills state_ from it.
class PatternLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ClearMessages(); }

  std::string MakeFile(const std::string& list, const std::string& options = "") {
    const std::string path = folder_.File("KESTRELON.DAT");
    EXPECT_EQ(test::RunMaker(list, path, options), 0);
    return path;
  }

  void Load(const std::string& path) { LoadEngine(state_, path.c_str()); }

  test::ScratchFolder folder_;
  EngineState state_;
};

struct BodyCase {
  const char* label;
  std::string body;
  std::vector<std::string> messages;  // empty: the load succeeds
};

TEST_F(PatternLoaderTest, BodyTextRules) {
  // Each case follows a good record with the case's body, so a failure shows that one bad record
  // fails the whole load. Two wildcards among the first three elements are accepted, three are
  // refused.
  const std::vector<BodyCase> cases = {
      {"three literal bytes", "4D5A90", {}},
      {"lower and upper case digits", "4d5a90AbCdEf", {}},
      {"odd length", "4D5A9", {"Error HexString ! Malformed hexstring", CannotAdd, InitFailed}},
      {"non-hex ASCII", "4D5G90", {"Conversion hextoint error", CannotAdd, InitFailed}},
      {"? as second character", "4D5A9?", {"Conversion hextoint error", CannotAdd, InitFailed}},
      {"non-ASCII byte", "4D5A\xC3\xA9", {CannotAdd, InitFailed}},
      {"fewer than three elements", "4D5A", {CannotAdd, InitFailed}},
      {"empty body", "", {CannotAdd, InitFailed}},
      {"key of wildcards only", "??????41", {CannotAdd, InitFailed}},
      {"one wildcard in the key", "4D??90", {}},
      {"two wildcards in the key", "????90", {}},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.label);
    test::ClearMessages();
    // Reset the state so a trie from an earlier case cannot satisfy this case's checks.
    state_ = EngineState();
    Load(MakeFile(PatternListLine("Good", "414243") + PatternListLine("Case", c.body)));
    EXPECT_THAT(RecordedTexts(), ElementsAreArray(c.messages));
    EXPECT_EQ(state_.trie != nullptr, c.messages.empty());
    // The count comes from the header, so it is 2 whether or not the load succeeds.
    EXPECT_EQ(state_.recordCount, 2u);
    // The body pass names each record before it is added, so both slots are named.
    EXPECT_STREQ(state_.names->Name(1), "Good");
    EXPECT_STREQ(state_.names->Name(2), "Case");
  }
}

TEST_F(PatternLoaderTest, MessageTitles) {
  Load(MakeFile(PatternListLine("Odd", "4D5A9")));
  // The malformed-hex message carries the plain title, the two fatal messages the fatal title.
  EXPECT_THAT(RecordedMessages(),
              ElementsAre(test::Message{"Error HexString ! Malformed hexstring", "Kestrelon"},
                          test::Message{CannotAdd, "Kestrelon Fatal Error:"},
                          test::Message{InitFailed, "Kestrelon Fatal Error:"}));
}

TEST_F(PatternLoaderTest, HexPairsBecomeElements) {
  // "?x" is one wildcard because only the pair's first character decides it; lower-case digits
  // parse the same as upper-case.
  for (const char* body : {"4d5a??00", "4D5A?x00"}) {
    SCOPED_TRACE(body);
    const auto elements = HexToPattern(body);
    ASSERT_TRUE(elements.has_value());
    EXPECT_THAT(*elements, ElementsAre(0x4D, 0x5A, PatternWildcard, 0x00));
  }
  EXPECT_EQ(HexDigitValue('F'), 15);
  EXPECT_EQ(HexDigitValue('0'), 0);
  // A byte above ASCII gives -1, not a digit value; HexToPattern records no messages itself.
  EXPECT_EQ(HexDigitValue('\x80'), -1);
  EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(PatternLoaderTest, HeaderAndNamesRoundTrip) {
  const std::string thirty(30, 'N');
  Load(MakeFile(PatternListLine("First", "414243") + PatternListLine(thirty, "444546") +
                    PatternListLine("Third", "47484950"),
                "--version 321"));
  EXPECT_TRUE(RecordedMessages().empty());
  ASSERT_NE(state_.trie, nullptr);
  EXPECT_EQ(state_.patternVersion, 321u);
  EXPECT_EQ(state_.recordCount, 3u);
  EXPECT_STREQ(state_.names->Name(1), "First");
  // 30 name characters leave no room for a NUL, yet Name still yields exactly those 30.
  EXPECT_EQ(std::string(state_.names->Name(2)), thirty);  // no NUL in the field: all 30
  EXPECT_STREQ(state_.names->Name(3), "Third");
  // A slot past the record count reads as an empty name.
  EXPECT_STREQ(state_.names->Name(4), "");
  // The longest body, "47484950", has four elements.
  EXPECT_EQ(state_.trie->MaxPatternLength(), 4u);
}

TEST_F(PatternLoaderTest, NoRecordsLoads) {
  Load(MakeFile(""));
  EXPECT_TRUE(RecordedMessages().empty());
  ASSERT_NE(state_.trie, nullptr);
  EXPECT_EQ(state_.recordCount, 0u);
  // With no --version the maker writes 100, and an empty list still builds a trie.
  EXPECT_EQ(state_.patternVersion, 100u);
}

TEST_F(PatternLoaderTest, BodyEndsAtItsFirstNul) {
  // Parsing stops at the NUL, leaving four elements; "zz" is never seen as malformed.
  Load(MakeFile(PatternListLine("Cut", std::string("4D5A9000\0zz", 11))));
  EXPECT_TRUE(RecordedMessages().empty());
  ASSERT_NE(state_.trie, nullptr);
  EXPECT_EQ(state_.trie->MaxPatternLength(), 4u);
}

TEST_F(PatternLoaderTest, SignatureIsIgnored) {
  // A 12-character signature other than the maker's default still loads.
  Load(MakeFile(PatternListLine("A", "414243"), "--signature NOTOURSFILE!"));
  EXPECT_TRUE(RecordedMessages().empty());
  EXPECT_NE(state_.trie, nullptr);
}

TEST_F(PatternLoaderTest, MissingOrSpecialFileCannotBeOpened) {
  const std::string fifo = folder_.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A missing path, a FIFO and a directory each give the open-failure message, and the state keeps
  // its zero values.
  for (const std::string& path : {folder_.File("absent"), fifo, folder_.Path().string()}) {
    SCOPED_TRACE(path);
    test::ClearMessages();
    state_ = EngineState();
    Load(path);
    EXPECT_THAT(RecordedMessages(),
                ElementsAre(test::Message{"Fatal Error: Could not open pattern file!",
                                          "Kestrelon File Scanner"},
                            test::Message{InitFailed, "Kestrelon Fatal Error:"}));
    EXPECT_EQ(state_.trie, nullptr);
    EXPECT_EQ(state_.patternVersion, 0u);
    EXPECT_EQ(state_.recordCount, 0u);
  }
}

// Files that the maker would never write: the loader must fail them whole, without reading past
// what it holds.
TEST_F(PatternLoaderTest, DamagedFilesFailTheWholeLoad) {
  const std::string good = test::ReadBytes(
      MakeFile(PatternListLine("One", "41424344") + PatternListLine("Two", "45464748")));
  // The record count is the little-endian field at header offset 14.
  auto withCount = [&](uint16_t count) {
    std::string bytes = good;
    WriteLe16(reinterpret_cast<uint8_t*>(bytes.data()) + 14, count);
    return bytes;
  };
  // Offset 16 + 32 + 30 = 78 is the second directory entry's length field; 9000 trailing '0's
  // ensure the refusal comes from the length limit, not from a short file.
  auto withSecondLength = [&](uint16_t length) {
    std::string bytes = good;
    WriteLe16(reinterpret_cast<uint8_t*>(bytes.data()) + 16 + 32 + 30, length);
    return bytes + std::string(9000, '0');
  };
  struct Damage {
    const char* label;
    std::string bytes;
    uint32_t count;
    const char* secondName;
  };
  const std::vector<Damage> cases = {
      {"shorter than the header", good.substr(0, 10), 0, ""},
      {"ends inside the directory", good.substr(0, 16 + 40), 2, ""},
      {"ends inside a body", good.substr(0, good.size() - 3), 2, ""},
      {"more records than the name table holds", withCount(11000) + std::string(400000, '\0'),
       11000, ""},
      {"body over 8195 bytes", withSecondLength(8196), 2, ""},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.label);
    test::ClearMessages();
    state_ = EngineState();
    const std::string path = folder_.File("damaged");
    test::WriteBytes(path, c.bytes);
    Load(path);
    EXPECT_THAT(RecordedTexts(), ElementsAre(CannotAdd, InitFailed));
    EXPECT_EQ(state_.trie, nullptr);
    EXPECT_EQ(state_.recordCount, c.count);
    // No damaged load leaves the second slot named.
    EXPECT_STREQ(state_.names->Name(2), c.secondName);
  }
}

TEST_F(PatternLoaderTest, LargestBodies) {
  // "414243" plus 8188 digits is 8194 characters, or 4097 elements.
  Load(MakeFile(PatternListLine("Big", "414243" + std::string(8188, '0'))));
  ASSERT_TRUE(RecordedMessages().empty());
  EXPECT_EQ(state_.trie->MaxPatternLength(), 4097u);
  // 8195 characters fit the body buffer but cannot be whole pairs.
  test::ClearMessages();
  state_ = EngineState();
  // 8195 characters, an odd count.
  Load(MakeFile(PatternListLine("Big", "414243" + std::string(8189, '0'))));
  EXPECT_THAT(RecordedTexts(),
              ElementsAre("Error HexString ! Malformed hexstring", CannotAdd, InitFailed));
}

}  // namespace
}  // namespace kestrelon::engine
