// The console layer: report texts, the result line, and writes that never end or block the
// process.
#include "Engine/Unpack/upx/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Engine/Unpack/upx/exceptions.h"
#include "Engine/Unpack/upx/file.h"
#include "Engine/Unpack/upx/options.h"
#include "Engine/Unpack/upx/unpack_entry.h"
#include "test_support.h"
#include "tests/forge/forge.h"

namespace kestrelon::upx {
namespace {

using testing::TempDir;

// Each report goes to standard error as ": <name>: <exception class>: <message>". The name is
// printed as given, so the "%s" in "in%s.com" must come out literally and not be read as a format
// directive. An IOException that carries an errno appends strerror's text after its path.
// printUnhandled with a null exception prints the two warning lines, each followed by an empty
// line.
TEST(ConsoleReports, FailureReportTexts) {
  const std::string plain = testing::captureStderr(
      [] { printFailure("in%s.com", NotPackedException("not packed by UPX")); });
  EXPECT_EQ(plain, ": in%s.com: NotPackedException: not packed by UPX\n");
  const std::string withErrno =
      testing::captureStderr([] { printFailure("a", IOException("/x/y", ENOENT)); });
  EXPECT_EQ(withErrno, std::string(": a: IOException: /x/y: ") + std::strerror(ENOENT) + "\n");
  const std::string unhandled = testing::captureStderr([] { printUnhandled("a", nullptr); });
  EXPECT_EQ(unhandled,
            ": a: internal error: unhandled exception!\n\n"
            ": a:   this file has possibly been modified/hacked; take care!\n\n");
}

// A 5000-byte message must come out as a report under 1100 bytes that still ends in its newline.
TEST(ConsoleReports, OverlongReportsAreCut) {
  const std::string longMessage(5000, 'm');
  const std::string report =
      testing::captureStderr([&] { printFailure("a", CantUnpackException(longMessage.c_str())); });
  EXPECT_LT(report.size(), 1100u);
  EXPECT_EQ(report.back(), '\n');
}

TEST(ConsoleReports, ResultLineOfAnUnpackedFile) {
  TempDir dir;
  const forge::Bytes original = forge::sampleBytes(20000, 2, true);
  testing::writeFile(dir.path("in"), forge::packCom(original));
  const std::string out = dir.path("UNPACK.$$$");
  int result = -1;
  // Only standard output is captured, so the line compared is the result line alone.
  const std::string line =
      testing::captureStdout([&] { result = UnpackFile(dir.path("in").c_str(), out.c_str()); });
  ASSERT_EQ(result, 0);
  char expected[200];
  const long packedSize = static_cast<long>(testing::readFile(dir.path("in")).size());
  // The ratio is packed against unpacked size, in units of 1/10000 percent plus 5. For example, a
  // packed size of 10000 gives 10000 * 1000000 / 20000 + 5 = 500005, which prints as " 50.00%":
  // 500005 / 10000 = 50, and 500005 % 10000 / 100 = 0.
  const unsigned ratio = static_cast<unsigned>(packedSize * 1000000 / 20000 + 5);
  char ratioText[16];
  std::snprintf(ratioText, sizeof ratioText, "%3u.%02u%%", ratio / 10000, ratio % 10000 / 100);
  // The line holds the unpacked size, "<-", the packed size, the ratio and the format name, then
  // the output's base name "UNPACK.$$$", although the full path inside the temporary folder was
  // passed.
  std::snprintf(expected, sizeof expected, "%10ld <-%10ld  %7s     dos/com     UNPACK.$$$\n",
                20000L, packedSize, ratioText);
  EXPECT_EQ(line, expected);
}

TEST(ConsoleReports, RatioAboveOneShowsOverlay) {
  TempDir dir;
  OutputFile fo;
  fo.open(dir.path("o").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  fo.write("abc", 3);
  const std::string line =
      testing::captureStdout([&] { UiPacker().onUnpackEnd(&fo, 10, "dos/com", "x"); });
  EXPECT_NE(line.find("  overlay  "), std::string::npos) << line;
}

TEST(ConsoleReports, InformationalLinesNeedInfoMode) {
  const std::string quiet =
      testing::captureStdout([] { printInfo("Found overlay: %d bytes", 10); });
  // Without infoMode, printInfo prints nothing at all.
  EXPECT_EQ(quiet, "");
  // opt is shared by the whole process, and other tests rely on its infoMode, so the value is
  // saved here and put back.
  const int saved = opt->infoMode;
  opt->infoMode = 1;
  const std::string shown = testing::captureStdout([] {
    printInfoHeader("Header");
    printInfo("Copying overlay: %d bytes", 10);
  });
  opt->infoMode = saved;
  // The header line is printed as it stands, while each info line is indented by four spaces.
  EXPECT_EQ(shown, "Header\n    Copying overlay: 10 bytes\n");
}

// Sends the standard output into `writeEnd` while `body` runs.
template <class Body>
void withStdoutOn(int writeEnd, Body body) {
  // The duplicate keeps the real standard output so that it can be put back; dup2 points
  // descriptor 1 at the pipe for the length of body.
  const int saved = dup(1);
  dup2(writeEnd, 1);
  body();
  dup2(saved, 1);
  close(saved);
}

// With SIGPIPE at its default action, a write into a pipe that has no reader would end the
// process. The test gets past the call and then finds no SIGPIPE pending, so the signal was
// neither delivered nor left waiting.
TEST(ConsoleStreams, AClosedPipeDoesNotEndTheProcess) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Closing the read end leaves the pipe without a reader.
  close(fds[0]);
  struct sigaction old {};
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &dfl, &old);
  withStdoutOn(fds[1], [] { consolePrint(Stdout, "%s\n", "into a closed pipe"); });
  // The old handler is put back so that the rest of the run is unaffected.
  sigaction(SIGPIPE, &old, nullptr);
  close(fds[1]);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(ConsoleStreams, AFullPipeDoesNotBlock) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  const std::string chunk(4096, 'x');
  // Non-blocking writes of 4 KiB fill the pipe until write fails instead of waiting.
  while (write(fds[1], chunk.data(), chunk.size()) > 0) {
  }
  fcntl(fds[1], F_SETFL, 0);  // back to blocking: only our own care keeps the call from hanging
  withStdoutOn(fds[1], [] { consolePrint(Stdout, "%s\n", "into a full pipe"); });
  close(fds[0]);
  close(fds[1]);
  // The only check is that consolePrint returned; a hang would stall the test run here.
  SUCCEED();
}

}  // namespace
}  // namespace kestrelon::upx
