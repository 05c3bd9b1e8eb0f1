#include "debug_target.h"

namespace kestrelon::upx {

namespace {

// This platform has no debug interface for Windows programs: nothing can be started.
class UnavailableTarget : public DebugTarget {
 public:
  bool start(const char*) override { return false; }
  bool waitForEvent(DebugEvent&, unsigned) override { return false; }
  void continueEvent(bool) override {}
  void writeMemory(uint64_t, const void*, size_t) override {}
  size_t readMemory(uint64_t, void*, size_t) override { return 0; }
  uint32_t exitCode() override { return 0; }
  void terminate(uint32_t) override {}
  void close() override {}
};

}  // namespace

std::unique_ptr<DebugTarget> makePlatformDebugTarget() {
  return std::make_unique<UnavailableTarget>();
}

}  // namespace kestrelon::upx
