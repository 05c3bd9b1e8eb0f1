// A program with a TLS callback: its TLS directory and callback table must survive unpacking.
#include <windows.h>

static volatile LONG callback_calls = 0;

static void NTAPI CountAttach(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_PROCESS_ATTACH) InterlockedIncrement(&callback_calls);
}

extern "C" {
// The loader walks the callbacks placed between the CRT's .CRT$XLA and .CRT$XLZ markers.
__attribute__((section(".CRT$XLB"), used)) PIMAGE_TLS_CALLBACK tls_callback_entry = CountAttach;
}

int main() { return static_cast<int>(callback_calls) == 1 ? 0 : 1; }
