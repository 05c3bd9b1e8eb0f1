// The shared library as the program sees it: its dynamic symbol table, and its exports after a
// load in a chosen current folder. Every fixture loads the library afresh with dlopen and
// unloads it with dlclose, so each load runs the load handling again.
#include <dlfcn.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "Engine/include/kestrelon/kestrelon.h"
#include "engine_test_support.h"
#include "tests/support/folder_events.h"

namespace {

using kestrelon::test::PatternListLine;
using ::testing::ElementsAre;

const std::string LibraryPath = std::string(KESTRELON_PROGRAM_FOLDER) + "/libkestrelon.so";

// The library loaded with `folder` as the current folder.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(const std::filesystem::path& folder) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    handle_ = dlopen(LibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    std::filesystem::current_path(previous);
  }
  ~LoadedLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool IsLoaded() const { return handle_ != nullptr; }
  template <typename Fn>
  Fn Bind(const char* name) const {
    return reinterpret_cast<Fn>(dlsym(handle_, name));
  }
  int32_t Query(const char* name) const { return Bind<KestrelonQueryFn>(name)(); }
  int32_t OnPath(const char* name, const std::string& path) const {
    return Bind<KestrelonPathFn>(name)(path.c_str());
  }

 private:
  void* handle_ = nullptr;
};

class LibraryExportsTest : public ::testing::Test {
 protected:
  void SetUp() override { kestrelon::test::ClearMessages(); }

  void MakePatternFile(const std::string& list) {
    ASSERT_EQ(kestrelon::test::RunMaker(list, folder_.File("KESTRELON.DAT"), "--version 123"), 0);
  }

  kestrelon::test::ScratchFolder folder_;
};

TEST_F(LibraryExportsTest, DynamicSymbolsAreExactlyTheExports) {
  FILE* pipe = popen(("nm -D --defined-only '" + LibraryPath + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> symbols;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) symbols.insert(name);
  }
  ASSERT_EQ(pclose(pipe), 0);
  std::set<std::string> expected = {"Kestrelon_Scan_File",      "Kestrelon_Pattern_Version",
                                    "Kestrelon_Engine_Version", "Kestrelon_Pattern_Anzahl",
                                    "Kestrelon_Virus_Name",     "Kestrelon_Init",
                                    "Kestrelon_UPX_Version",    "Kestrelon_UPX_Unpack",
                                    "Kestrelon_File_Type",      "Kestrelon_UPX_Emulation"};
  for (const char* unzip : {"Wiz_SingleEntryUnzip", "UzpVersion2"})
    if (symbols.count(unzip) != 0) expected.insert(unzip);
  // Symbols that the toolchain defines in every shared object are not ours.
  for (const char* toolchain : {"_init", "_fini", "_edata", "_end", "__bss_start"})
    symbols.erase(toolchain);
  EXPECT_EQ(symbols, expected);
}

TEST_F(LibraryExportsTest, ExportsAfterALoad) {
  MakePatternFile(PatternListLine("First", "414243") + PatternListLine("Second", "4D5A9000") +
                  PatternListLine("First", "58595A"));
  const std::string infected = folder_.File("infected");
  const std::string twin = folder_.File("twin");
  const std::string clean = folder_.File("clean");
  kestrelon::test::WriteBytes(infected, "...MZ\x90" + std::string(1, '\0') + "...");
  kestrelon::test::WriteBytes(twin, "..XYZ..");
  kestrelon::test::WriteBytes(clean, "nothing here");
  {
    LoadedLibrary library(folder_.Path());
    ASSERT_TRUE(library.IsLoaded());
    EXPECT_TRUE(kestrelon::test::RecordedMessages().empty());
    EXPECT_EQ(library.Query("Kestrelon_Init"), 0);
    EXPECT_EQ(library.Query("Kestrelon_Engine_Version"), 88);
    EXPECT_EQ(library.Query("Kestrelon_UPX_Version"), 1);
    EXPECT_EQ(library.Query("Kestrelon_Pattern_Version"), 123);
    EXPECT_EQ(library.Query("Kestrelon_Pattern_Anzahl"), 3);
    EXPECT_EQ(library.OnPath("Kestrelon_Scan_File", infected), 2);
    EXPECT_EQ(library.OnPath("Kestrelon_Scan_File", twin), 1);  // the lowest index of its name
    EXPECT_EQ(library.OnPath("Kestrelon_Scan_File", clean), 0);
    EXPECT_EQ(library.OnPath("Kestrelon_Scan_File", folder_.File("absent")), 0);
    EXPECT_EQ(library.OnPath("Kestrelon_File_Type", clean), FileKindUnknown);

    auto virusName = library.Bind<KestrelonVirusNameFn>("Kestrelon_Virus_Name");
    char name[KestrelonVirusNameBufferSize] = "unchanged";
    EXPECT_EQ(virusName(name, 3), 3);
    EXPECT_STREQ(name, "First");
    EXPECT_EQ(virusName(name, 2), 2);
    EXPECT_STREQ(name, "Second");
    for (int32_t index : {0, -1, 4, 11000}) {
      std::strcpy(name, "unchanged");
      EXPECT_EQ(virusName(name, index), 0) << index;
      EXPECT_STREQ(name, "unchanged");
    }

    auto twoPaths = [&](const char* fn) {
      return library.Bind<KestrelonTwoPathFn>(fn)(clean.c_str(), folder_.File("out").c_str());
    };
    EXPECT_EQ(twoPaths("Kestrelon_UPX_Unpack"), 20);
    // A file without the packer's stub end is refused before anything would start.
    EXPECT_EQ(twoPaths("Kestrelon_UPX_Emulation"), 5);
  }
  // A fresh load per fixture needs the library really gone.
  EXPECT_EQ(dlopen(LibraryPath.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(LibraryExportsTest, NoPatternFileInTheCurrentFolder) {
  const std::string sample = folder_.File("sample");
  kestrelon::test::WriteBytes(sample, "ABC");
  LoadedLibrary library(folder_.Path());
  ASSERT_TRUE(library.IsLoaded());
  EXPECT_THAT(
      kestrelon::test::RecordedTexts(),
      ElementsAre("Fatal Error: Could not open pattern file!", "ERROR INITIALIZING DATAFILE!"));
  EXPECT_EQ(library.OnPath("Kestrelon_Scan_File", sample), 0);
  EXPECT_EQ(library.Query("Kestrelon_Pattern_Version"), 0);
  EXPECT_EQ(library.Query("Kestrelon_Pattern_Anzahl"), 0);
  EXPECT_EQ(library.Query("Kestrelon_Engine_Version"), 88);
}

TEST_F(LibraryExportsTest, FailedLoadKeepsHeaderAndEarlierNames) {
  MakePatternFile(PatternListLine("Kept", "414243") + PatternListLine("Broken", "41424") +
                  PatternListLine("Never", "444546"));
  const std::string sample = folder_.File("sample");
  kestrelon::test::WriteBytes(sample, "ABC DEF");
  LoadedLibrary library(folder_.Path());
  EXPECT_THAT(kestrelon::test::RecordedTexts(),
              ElementsAre("Error HexString ! Malformed hexstring", "Can not add virus pattern!",
                          "ERROR INITIALIZING DATAFILE!"));
  EXPECT_EQ(library.OnPath("Kestrelon_Scan_File", sample), 0);
  EXPECT_EQ(library.Query("Kestrelon_Pattern_Version"), 123);
  EXPECT_EQ(library.Query("Kestrelon_Pattern_Anzahl"), 3);
  auto virusName = library.Bind<KestrelonVirusNameFn>("Kestrelon_Virus_Name");
  char name[KestrelonVirusNameBufferSize];
  EXPECT_EQ(virusName(name, 1), 1);
  EXPECT_STREQ(name, "Kept");
  EXPECT_EQ(virusName(name, 3), 3);
  EXPECT_STREQ(name, "");
}

// A pattern file without records loads without a word: the count of 0 is how the program
// learns that a scan can find nothing.
TEST_F(LibraryExportsTest, AnEmptyPatternFileLoadsNoSignature) {
  MakePatternFile("");
  const std::string sample = folder_.File("sample");
  kestrelon::test::WriteBytes(sample, "ABC");
  LoadedLibrary library(folder_.Path());
  EXPECT_TRUE(kestrelon::test::RecordedMessages().empty());
  EXPECT_EQ(library.Query("Kestrelon_Pattern_Anzahl"), 0);
  EXPECT_EQ(library.Query("Kestrelon_Pattern_Version"), 123);
  EXPECT_EQ(library.OnPath("Kestrelon_Scan_File", sample), 0);
}

// The library asks its host between two blocks; a host that asks for the end gets 0 for a file
// whose signature lies beyond.
TEST_F(LibraryExportsTest, TheScanAsksTheHostBetweenBlocks) {
  MakePatternFile(PatternListLine("Late", "4C41544553544F4E45"));  // "LATESTONE"
  const std::string file = folder_.File("three-blocks");
  kestrelon::test::WriteBytes(file, std::string(70000, 'x') + "LATESTONE");
  LoadedLibrary library(folder_.Path());
  {
    kestrelon::test::ScanYield goOn;
    EXPECT_EQ(library.OnPath("Kestrelon_Scan_File", file), 1);
    EXPECT_EQ(goOn.Calls(), 2);
  }
  kestrelon::test::ScanYield stop([](int call) { return call == 1; });
  EXPECT_EQ(library.OnPath("Kestrelon_Scan_File", file), 0);
  EXPECT_EQ(stop.Calls(), 1);
}

// An unpacking that fails answers 20 whatever failed; only when its output was at fault is the
// host told why, so that a file that is no sound packed one is told from a disk that took none.
TEST_F(LibraryExportsTest, AnUnpackOutputThatCannotBeMadeIsToldToTheHostBeside20) {
  MakePatternFile(PatternListLine("First", "414243"));
  const std::string notPacked = folder_.File("not-packed");
  kestrelon::test::WriteBytes(notPacked, "a plain file, packed by nothing");
  LoadedLibrary library(folder_.Path());
  auto unpack = library.Bind<KestrelonTwoPathFn>("Kestrelon_UPX_Unpack");
  auto& told = kestrelon::test::UnpackOutputErrors();
  told.clear();
  EXPECT_EQ(unpack(notPacked.c_str(), folder_.File("out").c_str()), 20);
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(unpack(notPacked.c_str(), folder_.File("no-such-folder/out").c_str()), 20);
  EXPECT_EQ(told, std::vector<int32_t>{ENOENT});
}

// A file the host holds open is handed over by its open-file name: the library reads that very
// file, whatever its path names by then, through the host's own descriptor (it opens nothing for
// it, and leaves the host's position in it as it was). A descriptor it cannot read through (one
// open to write only) is reached by opening the name, as any path is.
TEST_F(LibraryExportsTest, AnOpenFileIsReadThroughTheHostsDescriptor) {
  MakePatternFile(PatternListLine("First", "414243"));
  const std::string file = folder_.File("held");
  kestrelon::test::WriteBytes(file, "xxABCxx");
  LoadedLibrary library(folder_.Path());
  const auto nameOf = [](int fd) { return "/proc/self/fd/" + std::to_string(fd); };
  const int held = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  {
    kestrelon::testing::FolderEvents events(folder_.Path());
    ASSERT_TRUE(events.Watching());
    EXPECT_EQ(library.OnPath("Kestrelon_File_Type", nameOf(held)), FileKindUnknown);
    EXPECT_EQ(library.OnPath("Kestrelon_Scan_File", nameOf(held)), 1);
    EXPECT_FALSE(events.Opened("held")) << "the host's descriptor is read, not the name opened";
  }
  EXPECT_EQ(lseek(held, 0, SEEK_CUR), 0);
  // A clean file saved in its place: the held one is still the one read.
  kestrelon::test::WriteBytes(folder_.File("new"), "clean");
  ASSERT_EQ(rename(folder_.File("new").c_str(), file.c_str()), 0);
  EXPECT_EQ(library.OnPath("Kestrelon_Scan_File", nameOf(held)), 1);
  EXPECT_EQ(library.OnPath("Kestrelon_Scan_File", file), 0);
  close(held);
  const int writeOnly = open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_EQ(write(writeOnly, "ABC", 3), 3);
  EXPECT_EQ(library.OnPath("Kestrelon_Scan_File", nameOf(writeOnly)), 1);
  close(writeOnly);
}

// What the library was handed and could not read is told to the host, beside the answer of an
// unreadable file: a scan's 0, a probe's 0, an unpacking's 20.
TEST_F(LibraryExportsTest, AFileThatCannotBeReadIsToldToTheHost) {
  MakePatternFile(PatternListLine("First", "414243"));
  LoadedLibrary library(folder_.Path());
  auto& told = kestrelon::test::FileNotReadErrors();
  told.clear();
  const std::string absent = folder_.File("absent");
  EXPECT_EQ(library.OnPath("Kestrelon_Scan_File", absent), 0);
  EXPECT_EQ(library.OnPath("Kestrelon_File_Type", absent), FileKindUnknown);
  auto unpack = library.Bind<KestrelonTwoPathFn>("Kestrelon_UPX_Unpack");
  EXPECT_EQ(unpack(absent.c_str(), folder_.File("out").c_str()), 20);
  EXPECT_EQ(told, std::vector<int32_t>(3, ENOENT));
  // A file read to its end, or one the host's yield cut short, is not.
  told.clear();
  kestrelon::test::WriteBytes(folder_.File("plain"), "plain");
  EXPECT_EQ(library.OnPath("Kestrelon_Scan_File", folder_.File("plain")), 0);
  EXPECT_TRUE(told.empty());
}

TEST_F(LibraryExportsTest, AnotherCurrentFolderDoesNotSeeThePatternFile) {
  MakePatternFile(PatternListLine("First", "414243"));
  kestrelon::test::ScratchFolder elsewhere;
  LoadedLibrary library(elsewhere.Path());
  EXPECT_EQ(library.Query("Kestrelon_Pattern_Anzahl"), 0);
  EXPECT_EQ(kestrelon::test::RecordedTexts().size(), 2u);
}

}  // namespace
