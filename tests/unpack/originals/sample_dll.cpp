// A DLL with named and ordinal-only exports, a forwarder (in sample_dll.def) and data that needs
// base relocations: the tables below hold absolute addresses.
#include <windows.h>

extern "C" {

__declspec(dllexport) int SampleAdd(int a, int b) { return a + b; }
__declspec(dllexport) int SampleMul(int a, int b) { return a * b; }
int SampleHidden(int a) { return a ^ 0x5a5a; }

typedef int (*BinaryFn)(int, int);
// Absolute addresses: every entry is a relocation.
__declspec(dllexport) BinaryFn SampleTable[] = {SampleAdd, SampleMul, SampleAdd, SampleMul};
__declspec(dllexport) const char* SampleNames[] = {"add", "mul", "add again", "mul again"};

__declspec(dllexport) int SampleApply(int index, int a, int b) {
  return SampleTable[index & 3](a, b) + static_cast<int>(SampleNames[index & 3][0]);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

}  // extern "C"
