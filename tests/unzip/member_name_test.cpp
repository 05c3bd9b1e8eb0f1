/*
 * Checks SafeMemberFileName against a table of stored member names, where each row gives the name
 * as stored and the file name expected, or nullopt where the name must be refused.
 */
#include "Engine/unzip/member_name.h"

#include <gtest/gtest.h>

namespace kestrelon::unzip {
namespace {

TEST(MemberName, BaseNameOrRefusal) {
  struct Case {
    std::string stored;
    std::optional<std::string> file;
  };
  // Backslashes, wildcards, '...' and non-ASCII bytes pass unchanged. NUL, control bytes, '.',
  // '..', a trailing '/' and base names over 255 bytes are refused, while 255 bytes after a folder
  // part pass.
  const Case cases[] = {
      {"x.exe", "x.exe"},
      {"a/b/x.exe", "x.exe"},
      {"../../evil", "evil"},
      {"/abs", "abs"},
      {"a\\b.exe", "a\\b.exe"},
      {"*.exe", "*.exe"},
      {"", std::nullopt},
      {"dir/", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"a/..", std::nullopt},
      {"a/.", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
      {"esc\x1b[2J", std::nullopt},
      {"nl\n.exe", std::nullopt},
      {"...", "..."},
      {"ümlaut.exe", "ümlaut.exe"},
      {"dir/" + std::string(255, 'n'), std::string(255, 'n')},
      {std::string(256, 'n'), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(SafeMemberFileName(c.stored), c.file);
  }
}

}  // namespace
}  // namespace kestrelon::unzip
