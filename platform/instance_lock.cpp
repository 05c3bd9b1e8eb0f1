#include "instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <thread>

namespace kestrelon {
namespace {

// No link is followed, a FIFO never blocks the open, the descriptor goes with no exec and gives
// the process no controlling terminal should the path be one.
constexpr int LockOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
// Readable by every user: a lock file left by one user (root, say) who ran the program from this
// folder can still be opened for reading by the next, and so stops no start.
constexpr mode_t LockFileMode = 0644;
constexpr std::chrono::milliseconds RetryInterval{20};

posix::UniqueFd OpenLockFile(const std::string& path) {
  posix::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | LockOpenFlags, LockFileMode));
  if (fd.valid() || errno != EACCES) return fd;
  // A lock file of another user (one who ran the program from this folder before): a lock is
  // taken on a file open for reading alone just as well.
  const int refused = errno;
  fd = posix::UniqueFd(::open(path.c_str(), O_RDONLY | LockOpenFlags));
  if (!fd.valid() && errno == ENOENT) errno = refused;  // the folder forbids making it
  return fd;
}

}  // namespace

LockAttempt InstanceLock::TryTake(const std::string& path) {
  file_.Close();
  posix::UniqueFd fd = OpenLockFile(path);
  struct stat status {};
  if (!fd.valid()) {
    const int error = errno;
    // A folder, a link, a socket: refused by the open, and named for the user.
    const bool found = ::lstat(path.c_str(), &status) == 0;
    if (found && !S_ISREG(status.st_mode))
      return {LockOutcome::NotAFile, 0, false, status.st_mode & S_IFMT};
    return {LockOutcome::CannotOpen, error, found};
  }
  if (::fstat(fd.get(), &status) != 0) return {LockOutcome::CannotOpen, errno};
  if (!S_ISREG(status.st_mode)) return {LockOutcome::NotAFile, 0, false, status.st_mode & S_IFMT};
  int result = 0;
  do {
    result = ::flock(fd.get(), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    if (errno == EWOULDBLOCK) return {LockOutcome::HeldElsewhere};
    return {LockOutcome::CannotOpen, errno};
  }
  file_ = std::move(fd);
  return {LockOutcome::Taken};
}

LockAttempt InstanceLock::Take(const std::string& path, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const LockAttempt attempt = TryTake(path);
    if (attempt.outcome != LockOutcome::HeldElsewhere ||
        std::chrono::steady_clock::now() >= deadline)
      return attempt;
    std::this_thread::sleep_for(RetryInterval);
  }
}

std::string FileKindText(mode_t kind) {
  switch (kind & S_IFMT) {
    case S_IFDIR: return "a folder";
    case S_IFIFO: return "a named pipe (FIFO)";
    case S_IFLNK: return "a symbolic link";
    case S_IFSOCK: return "a socket";
    case S_IFCHR:
    case S_IFBLK: return "a device";
    default: return "not a regular file";
  }
}

}  // namespace kestrelon
