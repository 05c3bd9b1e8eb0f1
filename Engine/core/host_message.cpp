#include "host_message.h"

#include <dlfcn.h>

#include <cstdio>

#include "kestrelon/kestrelon.h"

namespace kestrelon::engine {

void ShowMessage(const char* text, const char* title) {
  // Looked up on every call: a message is rare, and a host may load the library before it has
  // made its own function visible.
  void* symbol = dlsym(RTLD_DEFAULT, KESTRELON_HOST_MESSAGE_BOX);
  if (symbol != nullptr) {
    auto host = reinterpret_cast<KestrelonHostMessageBoxFn>(symbol);
    host(text, title);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", title, text);
}

}  // namespace kestrelon::engine
