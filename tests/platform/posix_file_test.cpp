#include "platform/posix_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/open_file_name.h"
#include "tests/support/blocked_thread.h"

namespace kestrelon::posix {
namespace {

namespace fs = std::filesystem;

class PosixFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::string(KESTRELON_TEST_TMP) + "/posix-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern + "/";
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Make(const std::string& name, const std::string& content) {
    const std::string path = folder_ + name;
    const UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    EXPECT_TRUE(WriteAll(fd.get(), content.data(), content.size()).ok());
    return path;
  }
  static std::string Content(const std::string& path) {
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return fd.valid() ? ReadUpTo(fd.get()).value_or("(unreadable)") : "(missing)";
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string folder_;
};

// Each kind of path, and whether each opener takes it.
TEST_F(PosixFile, OpenersTellRegularFilesFromEverythingElseWithoutHanging) {
  const std::string file = Make("file", "bytes");
  ASSERT_EQ(mkfifo((folder_ + "fifo").c_str(), 0600), 0);  // no writer: a blocking open would hang
  ASSERT_EQ(symlink(file.c_str(), (folder_ + "link").c_str()), 0);
  ASSERT_EQ(mkdir((folder_ + "folder").c_str(), 0700), 0);
  struct Case {
    const char* name;
    Links links;
    int regularErrno;  // 0: OpenRegularFile takes it
    bool anyKindOpens;
  };
  const Case cases[] = {
      {"file", Links::NoFollow, 0, true},      {"link", Links::Follow, 0, true},
      {"link", Links::NoFollow, ELOOP, false}, {"fifo", Links::Follow, EINVAL, true},
      {"folder", Links::Follow, EINVAL, true}, {"missing", Links::Follow, ENOENT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) +
                 (c.links == Links::Follow ? " following" : " not following"));
    const std::string path = folder_ + c.name;
    struct stat status {};
    errno = 0;
    const UniqueFd regular = OpenRegularFile(path.c_str(), c.links, &status);
    EXPECT_EQ(regular.valid(), c.regularErrno == 0);
    if (regular.valid()) {
      EXPECT_TRUE(S_ISREG(status.st_mode));
      EXPECT_EQ(status.st_size, 5);
    } else {
      EXPECT_EQ(errno, c.regularErrno);
    }
    const UniqueFd any = OpenForReading(path.c_str(), c.links, &status);
    EXPECT_EQ(any.valid(), c.anyKindOpens);
    if (!any.valid()) continue;
    // Non-blocking was for the open only (a regular file reads the same either way); the
    // descriptor is not handed to started programs.
    if (!S_ISREG(status.st_mode)) {
      EXPECT_EQ(fcntl(any.get(), F_GETFL) & O_NONBLOCK, 0);
    }
    EXPECT_NE(fcntl(any.get(), F_GETFD) & FD_CLOEXEC, 0);
  }
  EXPECT_FALSE(OpenRegularFile(nullptr, Links::Follow).valid());
}

TEST_F(PosixFile, UniqueFdClosesOnceAndHandsOwnershipOn) {
  const std::string file = Make("file", "x");
  UniqueFd first(open(file.c_str(), O_RDONLY | O_CLOEXEC));
  const int raw = first.get();
  UniqueFd second = std::move(first);
  EXPECT_FALSE(first.valid());
  EXPECT_EQ(second.get(), raw);
  second = UniqueFd();
  EXPECT_EQ(fcntl(raw, F_GETFD), -1);  // closed by the assignment
  EXPECT_TRUE(second.Close());         // closing nothing is no error
  UniqueFd released(open(file.c_str(), O_RDONLY | O_CLOEXEC));
  const int kept = released.Release();
  released.Close();
  EXPECT_NE(fcntl(kept, F_GETFD), -1);
  close(kept);
}

void NoteSignal(int) {}

// A pipe, and SIGUSR1 set to interrupt a blocked read or write (no SA_RESTART).
class PosixTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous_), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    readEnd_ = UniqueFd(fds[0]);
    writeEnd_ = UniqueFd(fds[1]);
  }
  void TearDown() override { sigaction(SIGUSR1, &previous_, nullptr); }

  // Interrupts the thread three times, each once it is blocked in the system call `call`
  // (SYS_read or SYS_write); `tid` is the thread's id, set by the thread itself. False when the
  // thread ended or never blocked.
  static bool Interrupt(std::thread& thread, const std::atomic<pid_t>& tid, long call) {
    for (int i = 0; i < 3; ++i) {
      if (!testing::WaitUntilBlockedIn(tid, call)) return false;
      pthread_kill(thread.native_handle(), SIGUSR1);
    }
    return true;
  }
  static std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
  }

  UniqueFd readEnd_;
  UniqueFd writeEnd_;
  struct sigaction previous_ {};
};

TEST_F(PosixTransfer, AReadInShortPiecesAndInterruptedStillGetsEveryByte) {
  const std::string sent = Pattern(40);
  std::string got(sent.size() + 10, '\0');
  Transfer first;
  Transfer atEnd;
  std::atomic<pid_t> tid{0};
  std::thread reader([&] {
    tid = gettid();
    first = ReadFull(readEnd_.get(), got.data(), sent.size());
    atEnd = ReadFull(readEnd_.get(), got.data() + first.count, 10);
  });
  for (size_t at = 0; at < sent.size(); at += 4) {
    EXPECT_TRUE(Interrupt(reader, tid, SYS_read));  // while it waits for the next piece
    ASSERT_TRUE(WriteAll(writeEnd_.get(), sent.data() + at, 4).ok());
  }
  writeEnd_.Close();
  reader.join();
  EXPECT_TRUE(first.ok());
  EXPECT_EQ(got.substr(0, first.count), sent);
  EXPECT_TRUE(atEnd.ok());  // the end of the data is no error, only a short count
  EXPECT_EQ(atEnd.count, 0u);
}

TEST_F(PosixTransfer, AWriteLargerThanThePipeAndInterruptedStillPutsEveryByte) {
  const std::string sent = Pattern(300000);  // more than a pipe holds: the writer blocks
  Transfer put;
  std::atomic<pid_t> tid{0};
  std::thread writer([&] {
    tid = gettid();
    put = WriteAll(writeEnd_.get(), sent.data(), sent.size());
    writeEnd_.Close();
  });
  EXPECT_TRUE(Interrupt(writer, tid, SYS_write));
  std::string got(sent.size(), '\0');
  const Transfer read = ReadFull(readEnd_.get(), got.data(), got.size());
  writer.join();
  EXPECT_TRUE(put.ok());
  EXPECT_EQ(put.count, sent.size());
  EXPECT_EQ(read.count, sent.size());
  EXPECT_EQ(got, sent);
}

TEST_F(PosixTransfer, FailuresCarryTheirErrorAndTheCountSoFar) {
  char byte = 0;
  EXPECT_EQ(ReadFull(writeEnd_.get(), &byte, 1).error, EBADF);
  EXPECT_EQ(ReadUpTo(writeEnd_.get()), std::nullopt);
  readEnd_.Close();
  signal(SIGPIPE, SIG_IGN);
  const Transfer refused = WriteAll(writeEnd_.get(), "abc", 3);
  signal(SIGPIPE, SIG_DFL);
  EXPECT_EQ(refused.error, EPIPE);
  EXPECT_EQ(refused.count, 0u);
}

TEST_F(PosixFile, ReadUpToStopsAtItsLimitAndLeavesTheRest) {
  const std::string file = Make("file", std::string(20000, 'a') + "tail");
  const UniqueFd fd = OpenRegularFile(file.c_str(), Links::NoFollow);
  EXPECT_EQ(ReadUpTo(fd.get(), 20000), std::string(20000, 'a'));
  EXPECT_EQ(ReadUpTo(fd.get()), "tail");
  EXPECT_EQ(ReadUpTo(fd.get()), "");
}

// The name of an open file reaches that very file wherever its path went, a positional read
// leaves the descriptor's position alone, and only the exact form of such a name is taken for a
// descriptor.
TEST_F(PosixFile, AnOpenFileNameReachesThatVeryFile) {
  const std::string path = Make("held", "held bytes");
  const UniqueFd held(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(held.valid());
  const std::string name = OpenFileName(held.get());
  EXPECT_EQ(DescriptorOfOpenFileName(name), held.get());
  fs::rename(path, folder_ + "moved");
  Make("held", "another file");
  EXPECT_EQ(ReadRegularFile(name.c_str(), Links::Follow), "held bytes");
  char bytes[5] = {};
  EXPECT_EQ(ReadFullAt(held.get(), bytes, 4, 5).count, 4u);
  EXPECT_STREQ(bytes, "byte");
  EXPECT_EQ(lseek(held.get(), 0, SEEK_CUR), 0);
  EXPECT_EQ(DescriptorOfOpenFileName("/proc/self/fd/0"), 0);
  for (const char* other :
       {"/proc/self/fd/", "/proc/self/fd/07", "/proc/self/fd/-1", "/proc/self/fd/+3",
        "/proc/self/fd/3/x", "/proc/self/fd/3 ", "/proc/self/fd3", "/proc/1/fd/3",
        "/proc/self/fd/99999999999", "proc/self/fd/3"})
    EXPECT_EQ(DescriptorOfOpenFileName(other), std::nullopt) << other;
}

TEST_F(PosixFile, ReplaceFileAtomicallyPutsTheNewBytesInPlaceAndLeavesNothingElse) {
  const std::string target = Make("settings", "old content, longer than the new");
  ASSERT_TRUE(ReplaceFileAtomically(target, "new", 0640));
  EXPECT_EQ(Content(target), "new");
  struct stat status {};
  ASSERT_EQ(stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  ASSERT_TRUE(ReplaceFileAtomically(folder_ + "fresh", ""));
  EXPECT_EQ(Content(folder_ + "fresh"), "");

  // A link in the file's place is replaced itself; what it pointed at is untouched.
  const std::string elsewhere = Make("elsewhere", "keep me");
  ASSERT_EQ(symlink(elsewhere.c_str(), (folder_ + "link").c_str()), 0);
  ASSERT_TRUE(ReplaceFileAtomically(folder_ + "link", "replaced"));
  EXPECT_FALSE(fs::is_symlink(folder_ + "link"));
  EXPECT_EQ(Content(folder_ + "link"), "replaced");
  EXPECT_EQ(Content(elsewhere), "keep me");
  EXPECT_THAT(Names(), ::testing::ElementsAre("elsewhere", "fresh", "link", "settings"));
}

TEST_F(PosixFile, AReplaceThatFailsKeepsTheOldFileAndCleansUp) {
  ASSERT_EQ(mkdir((folder_ + "taken").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((folder_ + "taken/inside").c_str(), 0700), 0);  // a folder in use is no file
  EXPECT_FALSE(ReplaceFileAtomically(folder_ + "taken", "bytes"));
  EXPECT_TRUE(fs::is_directory(folder_ + "taken/inside"));
  EXPECT_FALSE(ReplaceFileAtomically(folder_ + "no-such-folder/file", "bytes"));
  EXPECT_THAT(Names(), ::testing::ElementsAre("taken"));
}

}  // namespace
}  // namespace kestrelon::posix
