// The single-instance lock of the program folder: a lock that the kernel holds on an open
// lock file for the process that took it. It ends with that process however the process ends
// (an exit, a kill, a crash, a power cut), so only a copy that runs now holds it: a lock file
// that a copy ended here or on another machine left behind, whatever it holds and however old
// it is, stops no start. What the file holds is never read or written.
#ifndef KESTRELON_PLATFORM_INSTANCE_LOCK_H
#define KESTRELON_PLATFORM_INSTANCE_LOCK_H

#include <sys/types.h>

#include <chrono>
#include <string>

#include "posix_file.h"

namespace kestrelon {

enum class LockOutcome {
  Taken,          // this process holds the lock now
  HeldElsewhere,  // a process that runs holds it
  NotAFile,       // the lock path is no regular file (a folder, a FIFO, a link, a device...)
  CannotOpen,     // the file cannot be opened or created (errno in `error`)
};

struct [[nodiscard]] LockAttempt {
  LockOutcome outcome = LockOutcome::CannotOpen;
  int error = 0;            // CannotOpen: why
  bool fileExists = false;  // CannotOpen: a regular file is there, which cannot be opened
  mode_t kind = 0;          // NotAFile: the S_IFMT bits of what the path names (S_IFLNK: a link)
};

class InstanceLock {
 public:
  // Takes the lock at `path` without waiting: the file is made when it is missing, opened
  // through no link, never waits for a FIFO's other end, and is opened close-on-exec, so that a
  // program this one starts (Update) does not hold the lock on after this process has ended.
  LockAttempt TryTake(const std::string& path);
  // As TryTake, trying again every few milliseconds while a process that runs holds the lock,
  // up to `wait`.
  LockAttempt Take(const std::string& path, std::chrono::milliseconds wait);
  // Lets go of the lock (the file stays); nothing when it is not held.
  void Release() { file_.Close(); }
  bool held() const { return file_.valid(); }

 private:
  posix::UniqueFd file_;
};

// What a lock path that is no regular file is, for a message: "a folder", "a named pipe (FIFO)",
// "a symbolic link", "a socket", "a device"; "not a regular file" for anything else.
std::string FileKindText(mode_t kind);

}  // namespace kestrelon

#endif
