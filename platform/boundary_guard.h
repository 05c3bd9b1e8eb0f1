// The one guard at each place where our code is called from outside C++: the library's exports
// (their callers are C) and the Qt event handlers (Qt is no path for an exception). An exception
// that reaches such a place would end the whole process; here it ends only the call, which
// answers its fallback, and leaves a line on standard error naming the place.
#ifndef KESTRELON_PLATFORM_BOUNDARY_GUARD_H
#define KESTRELON_PLATFORM_BOUNDARY_GUARD_H

#include <cstdio>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

namespace kestrelon {

// Writes "kestrelon: <boundary> stopped: <what>" for the exception being handled.
inline void ReportStoppedException(const char* boundary) noexcept {
  const char* what = "unknown exception";
  try {
    throw;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  std::fprintf(stderr, "kestrelon: %s stopped: %s\n", boundary, what);
}

// Runs body and returns what it returns, or `fallback` when it throws.
template <typename Body, typename Result = std::invoke_result_t<Body&>>
Result Guarded(const char* boundary, std::type_identity_t<Result> fallback, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    ReportStoppedException(boundary);
    return fallback;
  }
}

// Runs body; an exception ends it.
template <typename Body>
void Guarded(const char* boundary, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    ReportStoppedException(boundary);
  }
}

// A slot for connect() that calls `handler` on `object` inside the guard, named by `boundary`.
template <typename Object, typename... Args>
auto GuardedSlot(const char* boundary, Object* object, void (Object::*handler)(Args...)) {
  return [boundary, object, handler](Args... args) {
    Guarded(boundary, [&] { (object->*handler)(args...); });
  };
}

// A slot for connect() that calls `handler`, taking the signal's arguments `Args`, inside the
// guard named by `boundary` (kept by the slot, so it may be made at run time).
template <typename... Args, typename Handler>
auto GuardedSlot(std::string boundary, Handler handler) {
  return [boundary = std::move(boundary), handler = std::move(handler)](Args... args) {
    Guarded(boundary.c_str(), [&] { handler(args...); });
  };
}

}  // namespace kestrelon

#endif
