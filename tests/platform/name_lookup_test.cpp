/*
 * EntriesNamedAlike lists the full paths of the entries in a folder whose names equal a given name
 * when ASCII case is ignored, sorted by byte order.
 */
#include "platform/name_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kestrelon {
namespace {

namespace fs = std::filesystem;

TEST(EntriesNamedAlike, EverySpellingInByteOrderAndNothingElse) {
  const fs::path folder = fs::path(KESTRELON_TEST_TMP) / "name_lookup";
  fs::remove_all(folder);
  fs::create_directories(folder);
  // A longer name, a shorter name and one with a UTF-8 accented letter sit beside the three
  // spellings, so matching must be exact apart from case.
  for (const char* name : {"kestrelon.dat", "Kestrelon.Dat", "KESTRELON.DAT", "kestrelon.dat.sig",
                           "kestrelon.da", "k\xC3\xA9strelon.dat"}) {
    std::ofstream(folder / name) << "x";
  }
  const std::string base = folder.string() + "/";
  // In byte order the uppercase letters sort first, so "KESTRELON.DAT" comes before
  // "Kestrelon.Dat", which comes before "kestrelon.dat".
  EXPECT_EQ(EntriesNamedAlike(folder, "kestrelon.dat"),
            (std::vector<std::string>{base + "KESTRELON.DAT", base + "Kestrelon.Dat",
                                      base + "kestrelon.dat"}));
  EXPECT_EQ(EntriesNamedAlike(folder, "KESTRELON.DAT.SIG"),
            std::vector<std::string>{base + "kestrelon.dat.sig"});
  // Only ASCII letters fold.
  EXPECT_EQ(EntriesNamedAlike(folder, "K\xC3\x89STRELON.DAT"), std::vector<std::string>{});
  // A folder that does not exist gives an empty list and does not throw.
  EXPECT_TRUE(EntriesNamedAlike(base + "missing", "kestrelon.dat").empty());
}

}  // namespace
}  // namespace kestrelon
