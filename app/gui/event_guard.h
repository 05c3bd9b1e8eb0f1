// The one boundary between an event handler and the event loop: an exception that escapes a
// handler would unwind through Qt, which cannot take it, so it ends here with a line on stderr
// and the program goes on.
#ifndef KESTRELON_APP_GUI_EVENT_GUARD_H
#define KESTRELON_APP_GUI_EVENT_GUARD_H

#include <cstdio>
#include <exception>

namespace kestrelon::gui {

template <typename Work>
void Guarded(const char* handler, Work&& work) noexcept {
  try {
    work();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kestrelon: %s: %s\n", handler, error.what());
  } catch (...) {
    std::fprintf(stderr, "kestrelon: %s: unexpected failure\n", handler);
  }
}

}  // namespace kestrelon::gui

#endif
