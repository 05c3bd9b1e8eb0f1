// A disk that a test can fill: a child process mounts a small memory file system over a folder,
// in a mount namespace of its own, and runs the test's work there. Run as root the namespace is
// enough; run as an ordinary user the child takes a user namespace too, in which it keeps its
// own user and group ids, so that every file is reached as before. The mount is private to the
// child and goes with it, however the work ends: nothing is ever left mounted.
//
// The work's expectations are checked in the child; its exit status carries back whether one
// failed (their messages are printed as usual). State the work changes stays in the child: what
// it writes to files outside the folder is what the test can look at afterwards.
#ifndef KESTRELON_TESTS_SUPPORT_SMALL_DISK_H
#define KESTRELON_TESTS_SUPPORT_SMALL_DISK_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace kestrelon::testing {
namespace small_disk {

inline bool WriteProcFile(const char* name, const std::string& text) {
  const int fd = ::open(name, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// A mount namespace of the calling process's own, whose mounts reach no other namespace.
inline bool EnterOwnMountNamespace() {
  if (::unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map",
                       std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map",
                       std::to_string(gid) + " " + std::to_string(gid) + " 1"))
      return false;
  }
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace small_disk

// Runs `work` in a child process in which `folder` is an empty memory file system of `bytes`
// bytes. False when the disk could not be made or an expectation of the work failed.
[[nodiscard]] inline bool RunOnSmallDisk(const std::string& folder, uint64_t bytes,
                                         const std::function<void()>& work) {
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    int status = 2;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (!small_disk::EnterOwnMountNamespace())
      std::perror("small disk: own mount namespace");
    else if (::mount("kestrelon-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                     options.c_str()) != 0)
      std::perror("small disk: mount");
    else {
      work();
      status = ::testing::Test::HasFailure() ? 1 : 0;
    }
    std::fflush(stdout);
    ::_exit(status);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kestrelon::testing

#endif
