// While a FileSizeLimit lives, a write that would make a file longer than its limit fails with
// EFBIG, the way a full disk refuses it. The limit's signal is ignored meanwhile, so the write
// fails instead of ending the test.
#ifndef KESTRELON_TESTS_SUPPORT_FILE_SIZE_LIMIT_H
#define KESTRELON_TESTS_SUPPORT_FILE_SIZE_LIMIT_H

#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace kestrelon::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes) {
    struct rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    previous_ = limit.rlim_cur;
    previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    struct rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = previous_;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previousSignal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlim_t previous_ = 0;
  void (*previousSignal_)(int) = nullptr;
};

}  // namespace kestrelon::testing

#endif  // KESTRELON_TESTS_SUPPORT_FILE_SIZE_LIMIT_H
