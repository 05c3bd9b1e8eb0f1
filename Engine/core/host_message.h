// The engine's calls into the host program. The library has no user interface of its own: it
// hands each message to the host's KestrelonHostMessageBox (standard error without a host),
// between two blocks of a file it scans it lets the host's KestrelonHostScanYield serve its
// events and say whether the scan goes on, it tells KestrelonHostUnpackOutputFailed why an
// unpacked image could not be written, and KestrelonHostFileNotRead why a file was not read.
#ifndef KESTRELON_ENGINE_HOST_MESSAGE_H
#define KESTRELON_ENGINE_HOST_MESSAGE_H

namespace kestrelon::engine {

void ShowMessage(const char* text, const char* title);

// False when the host asks for the scan in hand to end; always true without a host hook.
bool HostLetsScanGoOn();

// Tells the host, when it has the hook, that an unpacking's output could not be written, and
// why (an errno).
void TellHostUnpackOutputFailed(int error);

// Tells the host, when it has the hook, that a file it handed over could not be opened or read
// to its end, and why (an errno).
void TellHostFileNotRead(int error);

}  // namespace kestrelon::engine

#endif
