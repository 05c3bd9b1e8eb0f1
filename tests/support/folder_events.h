// What happens to the files of one folder, as the kernel reports it (inotify): a test waits for
// a file to be written, or asks whether a program file was started, without sleeping for a time
// that only a quiet machine keeps.
#ifndef KESTRELON_TESTS_SUPPORT_FOLDER_EVENTS_H
#define KESTRELON_TESTS_SUPPORT_FOLDER_EVENTS_H

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "platform/posix_file.h"

namespace kestrelon::testing {

class FolderEvents {
 public:
  // Sees what happens from now on, in the folder itself (not in folders below it).
  explicit FolderEvents(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_.valid() &&
        inotify_add_watch(fd_.get(), folder.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
      fd_ = posix::UniqueFd();
    }
  }

  bool Watching() const { return fd_.valid(); }

  // Waits until `name` has been written and closed, or moved into the folder, complete. The
  // limit only ends a test whose file never comes.
  bool WaitUntilWritten(const std::string& name, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!Happened(name, IN_CLOSE_WRITE | IN_MOVED_TO)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !Watching()) return false;
      pollfd ready{fd_.get(), POLLIN, 0};
      poll(&ready, 1, static_cast<int>(left.count()));
    }
    return true;
  }

  // True once `name` has been opened, without waiting. Starting a program opens its file before
  // the start returns, so a start that was not reported here did not happen.
  bool Opened(const std::string& name) { return Happened(name, IN_OPEN); }

 private:
  bool Happened(const std::string& name, uint32_t events) {
    ReadQueued();
    const auto it = seen_.find(name);
    return it != seen_.end() && (it->second & events) != 0;
  }

  void ReadQueued() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = read(fd_.get(), buffer, sizeof buffer);
      if (got <= 0) return;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0) seen_[event->name] |= event->mask;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  posix::UniqueFd fd_;
  std::map<std::string, uint32_t> seen_;  // each name's events so far
};

}  // namespace kestrelon::testing

#endif
