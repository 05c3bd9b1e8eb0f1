// The debugged process that the run-and-dump unpacker drives. The real target would start a
// 32-bit Windows program under the debug interface; on this platform it cannot start one, so
// the dump logic runs against this interface and tests drive it with a scripted target.
#ifndef KESTRELON_UNPACK_UPX_DEBUG_TARGET_H
#define KESTRELON_UNPACK_UPX_DEBUG_TARGET_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kestrelon::upx {

inline constexpr uint32_t EXCEPTION_BREAKPOINT = 0x80000003;

struct DebugEvent {
  enum Kind { ExceptionEvent, ProcessExitEvent, OtherEvent };
  Kind kind = OtherEvent;
  uint32_t exceptionCode = 0;
};

class DebugTarget {
 public:
  virtual ~DebugTarget() = default;
  // Starts the program as a debugged process; false when it cannot be started.
  virtual bool start(const char* path) = 0;
  // False when the wait fails or `timeoutMs` passes first.
  virtual bool waitForEvent(DebugEvent& event, unsigned timeoutMs) = 0;
  // Continues after the last event: handled (DBG_CONTINUE) or not (DBG_EXCEPTION_NOT_HANDLED).
  virtual void continueEvent(bool handled) = 0;
  virtual void writeMemory(uint64_t address, const void* bytes, size_t length) = 0;
  // Reads what it can; returns the number of bytes read.
  virtual size_t readMemory(uint64_t address, void* bytes, size_t length) = 0;
  virtual uint32_t exitCode() = 0;
  virtual void terminate(uint32_t exitCode) = 0;
  // Closes the process and thread handles.
  virtual void close() = 0;
};

// The platform's target. Here it never starts a process.
std::unique_ptr<DebugTarget> makePlatformDebugTarget();

}  // namespace kestrelon::upx

#endif
