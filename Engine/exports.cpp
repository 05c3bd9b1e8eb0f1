// Placeholder exports until the engine core lands.
#include "kestrelon/kestrelon.h"

#include "unpack_entry.h"

extern "C" {

int32_t Kestrelon_Scan_File(const char*) { return 0; }
int32_t Kestrelon_Pattern_Version(void) { return 0; }
int32_t Kestrelon_Engine_Version(void) { return 88; }
int32_t Kestrelon_Pattern_Anzahl(void) { return 0; }
int32_t Kestrelon_Virus_Name(char*, int32_t) { return 0; }
int32_t Kestrelon_Init(void) { return 0; }
int32_t Kestrelon_UPX_Version(void) { return 1; }
int32_t Kestrelon_UPX_Unpack(const char* input, const char* output) {
  return kestrelon::upx::UnpackFile(input, output);
}
int32_t Kestrelon_File_Type(const char*) { return 0; }
int32_t Kestrelon_UPX_Emulation(const char* input, const char* output) {
  return kestrelon::upx::DumpUnpackedImage(input, output);
}

}
