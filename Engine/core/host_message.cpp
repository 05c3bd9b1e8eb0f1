#include "host_message.h"

#include <dlfcn.h>

#include <cstdio>

#include "Engine/include/kestrelon/kestrelon.h"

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

bool HostLetsScanGoOn() {
  // Looked up once per load of the library: it is asked between every two blocks of a scan, and
  // a host that scans has made it visible before its first scan.
  static const auto host =
      reinterpret_cast<KestrelonHostScanYieldFn>(dlsym(RTLD_DEFAULT, KESTRELON_HOST_SCAN_YIELD));
  return host == nullptr || host() == 0;
}

namespace {

// Tells the host through the hook `name`, looked up on each call like the message box: the
// failures it tells are as rare.
void TellHost(const char* name, int error) {
  void* symbol = dlsym(RTLD_DEFAULT, name);
  if (symbol != nullptr)
    reinterpret_cast<KestrelonHostErrorFn>(symbol)(static_cast<int32_t>(error));
}

}  // namespace

void TellHostUnpackOutputFailed(int error) { TellHost(KESTRELON_HOST_UNPACK_OUTPUT_FAILED, error); }

void TellHostFileNotRead(int error) { TellHost(KESTRELON_HOST_FILE_NOT_READ, error); }

}  // namespace kestrelon::engine
