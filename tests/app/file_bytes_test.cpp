// The one read of the programs' data files (settings, pattern file head, version file,
// statistic file): only a regular file is read, and nothing in a data file's place can make the
// program wait for a writer.
#include "app/core/file_bytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "scan_test_support.h"

namespace kestrelon {
namespace {

TEST(ReadWholeFile, ReadsRegularFilesOnlyAndNeverWaits) {
  const std::string folder = testing::FreshTestFolder("data");
  testing::WriteFile(folder + "regular", "bytes");
  std::filesystem::create_symlink(folder + "regular", folder + "link");
  ASSERT_EQ(::mkfifo((folder + "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(folder + "folder");
  struct Case {
    std::string path;
    std::optional<std::string> read;
  };
  const Case cases[] = {{folder + "regular", "bytes"},
                        {folder + "link", "bytes"},  // our own folder: a link to a file reads it
                        {folder + "fifo", std::nullopt},
                        {"/dev/zero", std::nullopt},
                        {folder + "folder", std::nullopt},
                        {folder + "missing", std::nullopt}};
  alarm(60);  // an open that waits for a FIFO's writer ends the test here instead of never
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ReadWholeFile(c.path), c.read);
  }
  alarm(0);
  EXPECT_EQ(ReadWholeFile(folder + "regular", 3), "byt");
}

}  // namespace
}  // namespace kestrelon
