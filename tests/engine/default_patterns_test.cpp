// The default KESTRELON.DAT in the program folder finds what resources/patterns.txt promises.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/core/engine_api.h"
#include "engine_test_support.h"

namespace kestrelon::engine {
namespace {

TEST(DefaultPatternsTest, FindTheirMarkers) {
  // Old messages are cleared first, so the emptiness check below sees only what LoadEngine
  // reported.
  test::ClearMessages();
  EngineState state;
  LoadEngine(state, KESTRELON_PROGRAM_FOLDER "/KESTRELON.DAT");
  ASSERT_TRUE(test::RecordedMessages().empty());
  ASSERT_NE(state.trie, nullptr);
  EXPECT_EQ(state.patternVersion, 100u);
  EXPECT_EQ(state.recordCount, 6u);

  struct Marker {
    std::string content;
    int32_t virusNumber;
    const char* name;
  };
  const std::vector<Marker> markers = {
      {"X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*\r\n", 1,
       "EICAR-Test-File"},
      {"before KESTRELON-TEST-SIGNATURE-1 after", 2, "Kestrelon-Test-1"},
      {"KESTRELON-TEST-SIGNATURE-2", 3, "Kestrelon-Test-2"},
      {"..KESTRELON-WILD-42-SIGNATURE..", 4, "Kestrelon-Test-Wildcard"},
      {"KESTRELON-TWIN-A", 5, "Kestrelon-Test-Twin"},
      {"KESTRELON-TWIN-B", 5, "Kestrelon-Test-Twin"},
      {"KESTRELON-TEST-SIGNATURE-3 is no signature", 0, ""},
  };
  test::ScratchFolder folder;
  for (const Marker& m : markers) {
    SCOPED_TRACE(m.content);
    const std::string path = folder.File("sample");
    // Each marker sits behind 5000 zero bytes, so a match must be found well past the start of the
    // file. The file is rewritten on every pass.
    test::WriteBytes(path, std::string(5000, '\0') + m.content);
    // ASSERT ends the loop at the first wrong number. The last marker expects 0 because it names
    // signature 3 but is not a pattern.
    ASSERT_EQ(ScanFile(state, path.c_str()), m.virusNumber);
    // The buffer is seeded so that a VirusName that writes nothing still fails the name check.
    char name[256] = "unchanged";
    if (m.virusNumber != 0) {
      // The two twin markers share number 5, so they must report the same name.
      EXPECT_EQ(VirusName(state, name, m.virusNumber), m.virusNumber);
      EXPECT_STREQ(name, m.name);
    }
  }
}

}  // namespace
}  // namespace kestrelon::engine
