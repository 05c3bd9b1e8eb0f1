// The library's exports and its load and unload handling. The patterns are read once, when the
// library is loaded into the process, from KESTRELON.DAT in the current folder.
#include "engine_api.h"
#include "file_kind_probe.h"
#include "kestrelon/kestrelon.h"
#include "unpack_entry.h"

namespace {

using kestrelon::engine::EngineState;

EngineState* g_engine = nullptr;

__attribute__((constructor)) void OnLibraryLoad() {
  g_engine = new EngineState();
  kestrelon::engine::LoadEngine(*g_engine);
}

__attribute__((destructor)) void OnLibraryUnload() {
  kestrelon::engine::UnloadEngine(*g_engine);
  delete g_engine;
  g_engine = nullptr;
}

}  // namespace

extern "C" {

int32_t Kestrelon_Scan_File(const char* path) {
  return kestrelon::engine::ScanFile(*g_engine, path);
}

int32_t Kestrelon_Pattern_Version(void) { return static_cast<int32_t>(g_engine->patternVersion); }

int32_t Kestrelon_Engine_Version(void) { return kestrelon::engine::EngineVersion; }

int32_t Kestrelon_Pattern_Anzahl(void) { return static_cast<int32_t>(g_engine->recordCount); }

int32_t Kestrelon_Virus_Name(char* name, int32_t index) {
  return kestrelon::engine::VirusName(*g_engine, name, index);
}

int32_t Kestrelon_Init(void) { return 0; }

int32_t Kestrelon_UPX_Version(void) { return kestrelon::engine::UpxVersion; }

int32_t Kestrelon_UPX_Unpack(const char* input, const char* output) {
  return kestrelon::upx::UnpackFile(input, output);
}

int32_t Kestrelon_File_Type(const char* path) { return kestrelon::engine::ProbeFileKind(path); }

int32_t Kestrelon_UPX_Emulation(const char* input, const char* output) {
  return kestrelon::upx::DumpUnpackedImage(input, output);
}
}
