// The unpacker through the library's export, as the program binds it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "Engine/include/kestrelon/kestrelon.h"
#include "test_support.h"
#include "tests/forge/forge.h"

namespace kestrelon::upx {
namespace {

// Loads the shared library by path at run time and binds Kestrelon_UPX_Unpack through dlsym, so
// the test drives the exported C entry point and its integer return codes rather than linked-in
// classes.
TEST(UnpackExport, KestrelonUpxUnpackRestoresAFile) {
  // RTLD_NOW resolves every symbol during dlopen, so a missing dependency fails at this assertion;
  // RTLD_LOCAL keeps the library's symbols out of the global namespace.
  void* library = dlopen(KESTRELON_PROGRAM_FOLDER "/libkestrelon.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using UnpackFn = int32_t (*)(const char*, const char*);
  const auto unpack = reinterpret_cast<UnpackFn>(dlsym(library, "Kestrelon_UPX_Unpack"));
  ASSERT_NE(unpack, nullptr);
  testing::TempDir dir;
  const forge::Bytes original = forge::sampleBytes(9000, 4, true);
  forge::DosOptions o;
  o.filter = 3;
  testing::writeFile(dir.path("in.com"), forge::packCom(original, o));
  const std::string out = dir.path("UNPACK.$$$");
  // 0 means the packed COM was restored into the named output file.
  EXPECT_EQ(unpack(dir.path("in.com").c_str(), out.c_str()), 0);
  EXPECT_EQ(testing::readFile(out), original);
  // A second call onto an existing output returns 20 instead of overwriting it.
  EXPECT_EQ(unpack(dir.path("in.com").c_str(), out.c_str()), 20);  // the output exists now
  // A missing input also returns 20, and the check below shows that no output file is created.
  EXPECT_EQ(unpack(dir.path("missing").c_str(), dir.path("other").c_str()), 20);
  EXPECT_FALSE(testing::exists(dir.path("other")));
  dlclose(library);
}

}  // namespace
}  // namespace kestrelon::upx
