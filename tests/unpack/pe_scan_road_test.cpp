// The scan road through the library's exports: a packed PE whose signature lives only inside
// its compressed section is found only once it is unpacked.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "Engine/include/kestrelon/kestrelon.h"
#include "pe_test_support.h"

namespace kestrelon::upx::testing {
namespace {

// The marker that imports_program.exe carries in its read-only data.
const std::string RoadSignature = "KESTRELON-PE-ROAD-SIGNATURE:012345678901";

// Each byte becomes two upper-case hex digits, high nibble first, so "K" gives "4B"; the pattern
// list holds signatures in this form.
std::string hexOf(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Plain byte search for the text; an empty text counts as found.
bool contains(const Bytes& data, const std::string& text) {
  return std::search(data.begin(), data.end(), text.begin(), text.end()) != data.end();
}

// The library, loaded with `folder` (holding its KESTRELON.DAT) as the current folder.
class Library {
 public:
  // The current folder is switched only around dlopen and then set back, so the library loads
  // while the folder holding its KESTRELON.DAT is current.
  explicit Library(const std::string& folder) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    handle_ = dlopen((std::string(KESTRELON_PROGRAM_FOLDER) + "/libkestrelon.so").c_str(),
                     RTLD_NOW | RTLD_LOCAL);
    std::filesystem::current_path(previous);
  }
  // With copying deleted, only one object owns the handle and it is closed once.
  ~Library() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  bool loaded() const { return handle_ != nullptr; }
  // Looks up the named export, casts it to the one-path signature and calls it with the path.
  int32_t onPath(const char* name, const std::string& path) const {
    return reinterpret_cast<KestrelonPathFn>(dlsym(handle_, name))(path.c_str());
  }
  // The unpack export takes the input path and the output path.
  int32_t unpack(const std::string& in, const std::string& out) const {
    return reinterpret_cast<KestrelonTwoPathFn>(dlsym(handle_, "Kestrelon_UPX_Unpack"))(
        in.c_str(), out.c_str());
  }

 private:
  void* handle_ = nullptr;
};

// The signature is in the original but absent from the packed bytes, so only the unpacked file can
// match it.
TEST(PeScanRoad, SignatureInsideTheCompressedSectionIsFoundAfterUnpacking) {
  SKIP_WITHOUT_ORIGINAL(original, "imports_program.exe");
  ASSERT_TRUE(contains(original, RoadSignature));
  const Bytes packed = forge::packPe(original).file;
  ASSERT_FALSE(contains(packed, RoadSignature)) << "the signature must exist only compressed";

  TempDir dir;
  const std::string list = dir.path("patterns.txt");
  const std::string lines =
      "Other-Test\t4B45535452454C4F4E2D4F54484552\nPE-Road-Test\t" + hexOf(RoadSignature) + "\n";
  writeFile(list, Bytes(lines.begin(), lines.end()));
  const std::string folder = dir.path("");
  // kestrelon-mkdat reads the list on standard input and writes KESTRELON.DAT into the test
  // folder.
  const std::string command = "'" + std::string(KESTRELON_PROGRAM_FOLDER) + "/kestrelon-mkdat' '" +
                              dir.path("KESTRELON.DAT") + "' < '" + list + "'";
  const int status = std::system(command.c_str());
  // The build step must end normally with status 0.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const std::string packedPath = dir.path("packed.exe"), unpackedPath = dir.path("UNPACK.$$$");
  writeFile(packedPath, packed);
  // Loaded only after the data file exists, since it is read from the current folder at load.
  Library library(folder);
  ASSERT_TRUE(library.loaded()) << dlerror();
  // The packed file is recognized as UPX, yet scans clean (0); only after unpacking does the same
  // scan return 2.
  EXPECT_EQ(library.onPath("Kestrelon_File_Type", packedPath), FileKindUpx);
  EXPECT_EQ(library.onPath("Kestrelon_Scan_File", packedPath), 0);
  ASSERT_EQ(library.unpack(packedPath, unpackedPath), 0);
  EXPECT_EQ(library.onPath("Kestrelon_Scan_File", unpackedPath), 2);
}

}  // namespace
}  // namespace kestrelon::upx::testing
