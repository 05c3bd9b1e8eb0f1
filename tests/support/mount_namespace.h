// Tests that need file systems mounted (a small full disk, a disk below a chosen folder, a bind
// mount of a folder inside itself) mount them in a child process with mount namespaces of its
// own: root and an ordinary user alike may mount there, and whatever the child mounted goes
// with it, so nothing stays mounted after a test, even one that fails or crashes.
#ifndef KESTRELON_TESTS_SUPPORT_MOUNT_NAMESPACE_H
#define KESTRELON_TESTS_SUPPORT_MOUNT_NAMESPACE_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace kestrelon::testing {

namespace mount_namespace_detail {

inline bool WriteProcFile(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// Makes the calling (single-threaded) process the only one in a new mount namespace, and keeps
// its mounts from reaching the parent's namespace. Root needs nothing more, and keeps its reach
// over every file; an ordinary user takes a user namespace too, under its own user and group
// ids, so that every file is reached as before.
inline bool EnterOwnMountNamespace() {
  if (::unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    static_cast<void>(WriteProcFile("/proc/self/setgroups", "deny"));
    if (!WriteProcFile("/proc/self/uid_map",
                       std::to_string(uid) + " " + std::to_string(uid) + " 1"))
      return false;
    if (!WriteProcFile("/proc/self/gid_map",
                       std::to_string(gid) + " " + std::to_string(gid) + " 1"))
      return false;
  }
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace mount_namespace_detail

// Runs `body` in a child process in mount namespaces of its own and returns the text it
// returned; a text beginning "failed: " when the namespaces could not be made or the child
// did not end normally. `body` may mount (MountOrSay) and runs with a copy of the test's state;
// nothing it changes comes back but its text.
inline std::string InOwnMountNamespace(const std::function<std::string()>& body) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return "failed: no pipe";
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return "failed: no fork";
  if (child == 0) {
    ::close(pipeFds[0]);
    const std::string text = mount_namespace_detail::EnterOwnMountNamespace()
                                 ? body()
                                 : std::string("failed: no mount namespace");
    for (std::size_t at = 0; at < text.size();) {
      const ssize_t put = ::write(pipeFds[1], text.data() + at, text.size() - at);
      if (put <= 0) break;
      at += static_cast<std::size_t>(put);
    }
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  ::close(pipeFds[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "failed: the child did not end normally; it said: " + text;
  return text;
}

// Mounts inside InOwnMountNamespace's body: an empty text when it worked, else what failed.
inline std::string MountOrSay(const char* source, const std::string& target, const char* type,
                              unsigned long flags, const char* options) {
  if (::mount(source, target.c_str(), type, flags, options) == 0) return {};
  return "failed: mount " + std::string(type ? type : "bind") + " on " + target + ": " +
         std::to_string(errno);
}

// A disk that a test can fill: runs `work` in mount namespaces of its own in which `folder` is an
// empty memory file system of `bytes` bytes. The work's expectations are checked in the child;
// false when the disk could not be made (said on stderr) or one of them failed. State the work
// changes stays in the child: what it writes to files outside the folder is what the test can
// look at afterwards.
[[nodiscard]] inline bool RunOnSmallDisk(const std::string& folder, uint64_t bytes,
                                         const std::function<void()>& work) {
  const std::string said = InOwnMountNamespace([&]() -> std::string {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    std::string failed =
        MountOrSay("kestrelon-test", folder, "tmpfs", MS_NOSUID | MS_NODEV, options.c_str());
    if (!failed.empty()) return failed;
    work();
    return ::testing::Test::HasFailure() ? "failed: an expectation of the work failed" : "";
  });
  if (!said.empty()) std::fprintf(stderr, "small disk: %s\n", said.c_str());
  return said.empty();
}

}  // namespace kestrelon::testing

#endif
