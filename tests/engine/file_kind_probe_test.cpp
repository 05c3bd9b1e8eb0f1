// The file-kind probe over hand-built headers.
#include "Engine/core/file_kind_probe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Engine/include/kestrelon/kestrelon.h"
#include "engine_test_support.h"
#include "tests/support/fixture_bytes.h"

namespace kestrelon::engine {
namespace {

// The kind alone, for the rows that do not ask whether the file was read.
int32_t ProbeKind(const char* path) {
  // Whether the file was read is discarded here; the failing-read test elsewhere checks it.
  int notRead = 0;
  return ProbeFileKind(path, notRead);
}

using kestrelon::testing::PutLe32;

// A DOS header pointing at a PE header at `peOffset`, an optional header of `optionalSize`
// bytes, then the given section names, 40 bytes apart.
std::string Executable(const std::vector<std::string>& sections, uint32_t peOffset = 128,
                       size_t optionalSize = 224) {
  // The 24 bytes are the PE signature plus the file header. With the defaults, 128 + 24 + 224 puts
  // the first section name at byte 376.
  std::string bytes(peOffset + 24 + optionalSize, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  // The DOS header keeps the offset of the PE header at 0x3C.
  PutLe32(bytes, 0x3C, peOffset);
  // The length is given explicitly because the signature holds NUL bytes.
  bytes.replace(peOffset, 4, std::string("PE\0\0", 4));
  for (const std::string& name : sections) {
    std::string header(40, '\0');
    // A name shorter than 40 bytes keeps NUL padding, so each header starts exactly 40 bytes after
    // the last.
    header.replace(0, name.size(), name);
    bytes += header;
  }
  return bytes;
}

struct ProbeCase {
  const char* label;
  std::string bytes;
  int32_t kind;
};

TEST(FileKindProbeTest, Kinds) {
  // The ZIP signature follows the executable; the case expects Unknown, so a signature past the
  // start does not make a ZIP.
  std::string selfExtracting = Executable({".text"}) + "PK\3\4rest";
  std::string zipFirst = Executable({"UPX0"});
  // This overwrites MZ and the next two bytes, so the ZIP signature opens the file ahead of a
  // complete PE layout.
  zipFirst.replace(0, 4, "PK\3\4");
  std::string farHeader = Executable({"UPX0"});
  // 100000 points far past the end of a 376-byte file.
  PutLe32(farHeader, 0x3C, 100000);
  std::string badSignature = Executable({"UPX0"});
  // Byte 129 is the E of the PE signature at offset 128.
  badSignature[129] = 'X';
  // Only the first section name decides, and it is compared case-sensitively. A 240-byte optional
  // header moves the name 16 bytes later, and the case expects Unknown.
  const std::vector<ProbeCase> cases = {
      {"ZIP signature alone", "PK\3\4", FileKindZip},
      {"ZIP signature before an executable", zipFirst, FileKindZip},
      {"half a ZIP signature", "PK", FileKindUnknown},
      {"executable stub before a ZIP", selfExtracting, FileKindUnknown},
      {"UPX0", Executable({"UPX0"}), FileKindUpx},
      {"UPX1", Executable({"UPX1", ".rsrc"}), FileKindUpx},
      {"UPX!", Executable({"UPX!"}), FileKindUpx},
      {"lower-case upx0", Executable({"upx0"}), FileKindUnknown},
      {"second section UPX1", Executable({".text", "UPX1"}), FileKindUnknown},
      {"pec1", Executable({"pec1"}), FileKindPeCompact},
      {"pcs1", Executable({"pcs1"}), FileKindPcShrink},
      {"BitArts", Executable({"BitArts"}), FileKindBitArts},
      {".shrink", Executable({".shrink"}), FileKindShrinker},
      {"plain .text", Executable({".text"}), FileKindUnknown},
      {"section name cut short", Executable({}) + "UPX0XY", FileKindUnknown},
      {"optional header of 240 bytes", Executable({"UPX0"}, 128, 240), FileKindUnknown},
      {"PE header right behind the stub", Executable({"UPX0"}, 64), FileKindUpx},
      {"shorter than 128 bytes", Executable({"UPX0"}).substr(0, 127), FileKindUnknown},
      {"no MZ", "ZM" + Executable({"UPX0"}).substr(2), FileKindUnknown},
      {"new header beyond the end", farHeader, FileKindUnknown},
      {"no PE signature", badSignature, FileKindUnknown},
      {"empty file", "", FileKindUnknown},
  };
  test::ScratchFolder folder;
  // Every case reuses one path; WriteBytes truncates, so no bytes from an earlier case remain.
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = folder.File("probe");
    test::WriteBytes(path, c.bytes);
    EXPECT_EQ(ProbeKind(path.c_str()), c.kind);
  }
}

// A /proc file says it is empty, whatever its reads give: the probe reads nothing of it.
TEST(FileKindProbeTest, AFileIsProbedUpToItsSizeAtOpen) {
  // The thread name starts with the ZIP signature, yet the file reports size 0, so Unknown shows
  // that nothing was read.
  const test::ThreadName name("PK\3\4 not a ZIP");
  EXPECT_EQ(ProbeKind("/proc/thread-self/comm"), FileKindUnknown);
}

TEST(FileKindProbeTest, OnlyRegularFiles) {
  test::ScratchFolder folder;
  const std::string fifo = folder.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO, a directory, a missing path and a character device all give Unknown.
  for (const std::string& path :
       {fifo, folder.Path().string(), folder.File("absent"), std::string("/dev/zero")})
    EXPECT_EQ(ProbeKind(path.c_str()), FileKindUnknown) << path;
}

}  // namespace
}  // namespace kestrelon::engine
