// The engine's message boxes. The library has no user interface of its own: it hands each message
// to the host program's KestrelonHostMessageBox, or writes it to standard error without a host.
#ifndef KESTRELON_ENGINE_HOST_MESSAGE_H
#define KESTRELON_ENGINE_HOST_MESSAGE_H

namespace kestrelon::engine {

void ShowMessage(const char* text, const char* title);

}  // namespace kestrelon::engine

#endif
