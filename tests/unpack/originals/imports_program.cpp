// A program that imports by name from several DLLs and by ordinal from the sample DLL. It also
// carries the scan-road signature in its read-only data, which the packer compresses away.
#include <stdio.h>
#include <windows.h>

extern "C" int SampleAdd(int a, int b);
extern "C" int SampleHidden(int a);  // bound by ordinal only

const char RoadSignature[] = "KESTRELON-PE-ROAD-SIGNATURE:0123456789012345678901234567890123456789";

int main(int argc, char** argv) {
  DWORD ticks = GetTickCount();
  if (argc > 3) MessageBoxA(nullptr, RoadSignature, argv[0], MB_OK);
  printf("%d %d %lu\n", SampleAdd(argc, 2), SampleHidden(argc), static_cast<unsigned long>(ticks));
  Sleep(0);
  return 0;
}
