/*
 * Checks the program folder path and the helpers that append a trailing slash and take a path's
 * last part.
 */
#include "platform/program_folder.h"

#include <gtest/gtest.h>

namespace kestrelon {
namespace {

TEST(ProgramFolder, IsTheFolderOfTheRunningBinaryWithTrailingSlash) {
  const std::string& folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(folder.front(), '/');
  // Same address on each call: the folder is one stored string, not rebuilt.
  EXPECT_EQ(&folder, &ProgramFolder());
}

TEST(PathHelpers, AddBackslashAndFileNamePart) {
  EXPECT_EQ(AddBackslash("/home/a"), "/home/a/");
  EXPECT_EQ(AddBackslash("/home/a/"), "/home/a/");
  EXPECT_EQ(AddBackslash(""), "/");
  EXPECT_EQ(FileNamePart("/home/a/b.exe"), "b.exe");
  EXPECT_EQ(FileNamePart("b.exe"), "b.exe");
  EXPECT_EQ(FileNamePart("/home/a/"), "");
}

}  // namespace
}  // namespace kestrelon
