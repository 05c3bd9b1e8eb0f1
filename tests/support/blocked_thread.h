// Waits until another thread of this process is blocked in a given system call, as the kernel
// records it (/proc/self/task/TID/syscall): a test acts at the moment that thread waits, not after
// a sleep that only a quiet machine keeps.
#ifndef KESTRELON_TESTS_SUPPORT_BLOCKED_THREAD_H
#define KESTRELON_TESTS_SUPPORT_BLOCKED_THREAD_H

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace kestrelon::testing {

// `tid` is the thread's id (gettid), 0 until the thread has set it; `call` a system call number
// (SYS_read, SYS_write, SYS_clock_nanosleep). False when the thread ended, or did not block in
// the call within the limit.
inline bool WaitUntilBlockedIn(const std::atomic<pid_t>& tid, long call,
                               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const std::string blocked = std::to_string(call) + " ";
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (const pid_t id = tid.load(); id != 0) {
      std::ifstream record("/proc/self/task/" + std::to_string(id) + "/syscall");
      if (!record) return false;  // the thread has ended
      std::string line;
      if (std::getline(record, line) && line.starts_with(blocked)) return true;
    }
    std::this_thread::yield();
  }
  return false;
}

}  // namespace kestrelon::testing

#endif
