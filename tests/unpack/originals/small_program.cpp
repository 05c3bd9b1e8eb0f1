// A program without the C runtime: few sections, so a long DOS stub still fits before them.
#include <windows.h>

extern "C" void __stdcall Start() {
  static const char* const ProgramWords[] = {"small",
                                             "program"};  // absolute addresses: relocations
  ExitProcess(static_cast<UINT>(ProgramWords[1][0]) + GetTickCount() % 2);
}
