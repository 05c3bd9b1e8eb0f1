// A program whose resources hold an icon group of two sizes, version information, a string
// table and a resource of a named type.
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  char text[64];
  LoadStringA(instance, 1, text, sizeof text);
  HICON icon = LoadIconA(instance, MAKEINTRESOURCEA(1));
  HRSRC blob = FindResourceA(instance, "GREETING", "SAMPLEDATA");
  return (icon != nullptr) + (blob != nullptr) + text[0];
}
