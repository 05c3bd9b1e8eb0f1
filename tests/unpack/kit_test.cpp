// The common kit: exceptions, byte order and searches, buffers, files, text helpers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Engine/Unpack/upx/byte_order.h"
#include "Engine/Unpack/upx/decompress.h"
#include "Engine/Unpack/upx/exceptions.h"
#include "Engine/Unpack/upx/file.h"
#include "Engine/Unpack/upx/mem_buffer.h"
#include "Engine/Unpack/upx/text_util.h"
#include "test_support.h"

namespace kestrelon::upx {
namespace {

using testing::TempDir;

// Runs body and returns what() of an exception of type Ex. Other exception types propagate to the
// test. No exception yields the marker text, so a missing throw shows as a mismatch.
template <class Ex, class Body>
std::string messageOf(Body body) {
  try {
    body();
  } catch (const Ex& e) {
    return e.what();
  }
  return "<no exception>";
}

// Each raiser is caught by the class named here, which fixes both its class and its text. A
// default-constructed EOFException has a null getMsg, although the raiser's what() carries
// "premature end of file".
TEST(Exceptions, RaisersPickClassMessageAndWarning) {
  EXPECT_EQ(messageOf<NotPackedException>([] { raiseNotPacked(); }), "not packed by UPX");
  EXPECT_EQ(messageOf<Exception>([] { raiseChecksumError(); }), "checksum error");
  EXPECT_EQ(messageOf<Exception>([] { raiseCompressedDataViolation(); }),
            "compressed data violation");
  EXPECT_EQ(messageOf<CantUnpackException>([] { raiseFilterProblem(); }), "filter problem");
  EXPECT_EQ(messageOf<InternalError>([] { raiseBadLoader(); }), "bad loader");
  EXPECT_EQ(messageOf<EOFException>([] { raiseEOFException(); }), "premature end of file");
  EXPECT_TRUE(NotPackedException("x").isWarning());
  EXPECT_FALSE(CantUnpackException("x").isWarning());
  EXPECT_STREQ(EOFException().typeName(), "EOFException");
  EXPECT_EQ(EOFException().getMsg(), nullptr);
}

// A null name gives an empty string, and leading digits and a "class " prefix are stripped.
TEST(Exceptions, PrettyNameSkipsDigitsAndClassPrefix) {
  EXPECT_EQ(prettyName(nullptr), "");
  EXPECT_EQ(prettyName("12class CantUnpackException"), "CantUnpackException");
  EXPECT_EQ(prettyName("IOException"), "IOException");
}

// get_le24_signed reads 02 03 84 as 0x840302, whose top bit is set, so the result is sign-extended
// to 0xFF840302. The bytes that set_be32 writes read back reversed as little-endian.
TEST(ByteOrder, ReadersAndSearchesPassTheSelfCheck) {
  EXPECT_TRUE(byteOrderSelfCheck());
  const uint8_t b[4] = {0x01, 0x02, 0x03, 0x84};
  EXPECT_EQ(get_be16(b), 0x0102u);
  EXPECT_EQ(get_be32(b), 0x01020384u);
  EXPECT_EQ(get_le24_signed(b + 1), static_cast<int32_t>(0xFF840302));
  uint8_t w[4];
  set_be32(w, 0x11223344);
  EXPECT_EQ(get_le32(w), 0x44332211u);
}

// A three-byte buffer cannot hold a 32-bit value, so the result is -1. The value occurs at offsets
// 2 and 7, and the lowest, 2, is returned. A null buffer, zero length or empty needle also give
// -1.
TEST(ByteOrder, FindTakesTheLowestOffsetAndRefusesBadArguments) {
  const uint8_t three[3] = {1, 2, 3};
  EXPECT_EQ(find_le32(three, 3, 0x04030201), -1);
  const uint8_t buf[12] = {0, 0, 'U', 'P', 'X', '!', 0, 'U', 'P', 'X', '!', 0};
  EXPECT_EQ(find_le32(buf, 12, 0x21585055), 2);
  EXPECT_EQ(find(nullptr, 12, "U", 1), -1);
  EXPECT_EQ(find(buf, 0, "U", 1), -1);
  EXPECT_EQ(find(buf, 12, "U", 0), -1);
  EXPECT_EQ(findPointer_le32(buf, 12, 0x21585055), buf + 2);
}

// view(offset, length) is accepted only while offset + length stays within the 16 bytes, and an
// empty view at the end counts. Allocating twice is an InternalError, and a request over 4 GiB
// fails as "out of memory". alloc(8, 4) reports a size of 8.
TEST(MemBuffer, ViewsOutsideTheBlockFail) {
  MemBuffer m(16);
  EXPECT_EQ(m.getSize(), 16u);
  EXPECT_NO_THROW(m.view(0, 16));
  EXPECT_NO_THROW(m.view(16, 0));
  EXPECT_THROW(m.view(1, 16), CantUnpackException);
  EXPECT_THROW(m.view(UINT64_MAX, 2), CantUnpackException);  // a sum that would wrap
  EXPECT_THROW(m.alloc(4), InternalError);                   // already allocated
  MemBuffer huge;
  EXPECT_EQ(messageOf<CantUnpackException>([&] { huge.alloc(uint64_t{0xFFFFFFFF} + 512); }),
            "out of memory");
  MemBuffer based;
  based.alloc(8, 4);
  EXPECT_EQ(based.getSize(), 8u);
}

// On a 20-byte file, readx from 4 before the end throws EOFException for 10 bytes, while read
// returns the 4 that remain. seek returns the new position, 19. After close, read, seek and tell
// all throw IOException, and so does write on an OutputFile that was never opened.
TEST(Files, ReadsSeeksAndClosedFileMessages) {
  TempDir dir;
  testing::writeFile(dir.path("f"), testing::Bytes(20, 7));
  InputFile f;
  f.open(dir.path("f").c_str(), O_RDONLY);
  EXPECT_EQ(f.size(), 20);
  char buf[10];
  f.seek(-4, SEEK_END);
  EXPECT_EQ(messageOf<EOFException>([&] { f.readx(buf, 10); }), "premature end of file");
  f.seek(-4, SEEK_END);
  EXPECT_EQ(f.read(buf, 10), 4);
  EXPECT_EQ(messageOf<IOException>([&] { f.seek(-1, SEEK_SET); }), "bad seek 2");
  EXPECT_EQ(messageOf<IOException>([&] { f.seek(1, SEEK_END); }), "bad seek 3");
  EXPECT_EQ(f.seek(-1, SEEK_END), 19);
  EXPECT_EQ(messageOf<IOException>([&] { f.read(buf, -1); }), "bad read");
  EXPECT_TRUE(f.close());
  EXPECT_EQ(messageOf<IOException>([&] { f.read(buf, 1); }), "bad read");
  EXPECT_EQ(messageOf<IOException>([&] { f.seek(0, SEEK_SET); }), "bad seek 1");
  EXPECT_EQ(messageOf<IOException>([&] { f.tell(); }), "bad tell");
  OutputFile o;
  EXPECT_EQ(messageOf<IOException>([&] { o.write(buf, 1); }), "bad write");
  EXPECT_THROW(f.open(dir.path("missing").c_str(), O_RDONLY), FileNotFoundException);
  // O_EXCL makes opening an existing file fail with its own exception class.
  EXPECT_THROW(o.open(dir.path("f").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600),
               FileAlreadyExistsException);
}

// The subclass puts standard output into the protected descriptor; close still reports success,
// and fcntl shows descriptor 1 remains open.
TEST(Files, ClosingNeverClosesTheStandardStreams) {
  OutputFile o;
  o.st = {};
  struct Adopt : OutputFile {
    void adoptStdout() { fd_ = posix::UniqueFd(STDOUT_FILENO); }
  } adopted;
  adopted.adoptStdout();
  EXPECT_TRUE(adopted.close());
  EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1);
}

// The expected ratios match (second × 1000000) / first + 5 in integer division: 100e6/200 + 5 =
// 500005, and 40000e6/65536 = 610351, + 5 = 610356. A zero first value gives 1000000, or 0 when
// both are zero.
TEST(TextUtil, RatiosNamesAndCentring) {
  EXPECT_EQ(getRatio(0, 0), 0u);
  EXPECT_EQ(getRatio(0, 5), 1000000u);
  EXPECT_EQ(getRatio(200, 100), 500005u);
  EXPECT_EQ(getRatio(65536, 40000), 610356u);
  char out[16];
  EXPECT_TRUE(formatMethodName(out, sizeof out, 5, 8));
  EXPECT_STREQ(out, "NRV2D/8");
  EXPECT_FALSE(formatMethodName(out, sizeof out, 11, 0));
  EXPECT_STREQ(out, "???");
  char centred[14];
  // Thirteen usable characters: "dos/com" (7) gets 3 spaces on each side, and "linux/386" (9) gets
  // 2.
  centerText(centred, sizeof centred, "dos/com");
  EXPECT_STREQ(centred, "   dos/com   ");
  centerText(centred, sizeof centred, "linux/386");
  EXPECT_STREQ(centred, "  linux/386  ");
  // The base name starts after the last '/' or '\', whichever comes later.
  EXPECT_STREQ(fileBaseName("C:\\dir/sub\\UNPACK.$$$"), "UNPACK.$$$");
  EXPECT_STREQ(fileBaseName("/a/b"), "b");
}

TEST(Decompress, MethodsAndChecksumEdges) {
  // With zero length the seed 1 comes back unchanged, whether the pointer is null or not.
  EXPECT_EQ(adler32(nullptr, 0, 1), 1u);
  const uint8_t some[1] = {0};
  EXPECT_EQ(adler32(some, 0, 1), 1u);
  uint8_t out[16];
  uint32_t room = sizeof out;
  EXPECT_EQ(messageOf<InternalError>([&] { decompressMethod(some, 1, out, &room, 8); }),
            "unknown decompression method");
  room = sizeof out;
  // Method 2 with a single zero byte reports a nonzero failure instead of throwing.
  EXPECT_NE(decompressMethod(some, 1, out, &room, 2), 0);  // input ends before its end marker
}

}  // namespace
}  // namespace kestrelon::upx
