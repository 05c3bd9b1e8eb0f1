// The library's exports and its load and unload handling. The patterns are read once, when the
// library is loaded into the process, from KESTRELON.DAT in the current folder.
#include "Engine/Unpack/upx/run_dump.h"
#include "Engine/Unpack/upx/unpack_entry.h"
#include "Engine/core/engine_api.h"
#include "Engine/core/host_message.h"
#include "Engine/include/kestrelon/kestrelon.h"
#include "platform/boundary_guard.h"

namespace {

using kestrelon::Guarded;
using kestrelon::engine::EngineState;

EngineState* g_engine = nullptr;

// The loaded engine, or one with nothing loaded when the load could not even allocate it.
const EngineState& Engine() {
  static const EngineState nothingLoaded;
  return g_engine != nullptr ? *g_engine : nothingLoaded;
}

__attribute__((constructor)) void OnLibraryLoad() {
  Guarded("loading the library", [] {
    g_engine = new EngineState();
    kestrelon::engine::LoadEngine(*g_engine);
  });
}

__attribute__((destructor)) void OnLibraryUnload() {
  if (g_engine == nullptr) return;
  kestrelon::engine::UnloadEngine(*g_engine);
  delete g_engine;
  g_engine = nullptr;
}

}  // namespace

extern "C" {

// Out of memory in a scan answers "clean or unreadable", with the line on standard error.
int32_t Kestrelon_Scan_File(const char* path) {
  return Guarded("Kestrelon_Scan_File", 0,
                 [&] { return kestrelon::engine::ScanFile(Engine(), path); });
}

int32_t Kestrelon_Pattern_Version(void) { return static_cast<int32_t>(Engine().patternVersion); }

int32_t Kestrelon_Engine_Version(void) { return kestrelon::engine::EngineVersion; }

// "Anzahl" is the count: the number of records the pattern file's header announced.
int32_t Kestrelon_Pattern_Anzahl(void) { return static_cast<int32_t>(Engine().recordCount); }

int32_t Kestrelon_Virus_Name(char* name, int32_t index) {
  return Guarded("Kestrelon_Virus_Name", 0,
                 [&] { return kestrelon::engine::VirusName(Engine(), name, index); });
}

int32_t Kestrelon_Init(void) { return 0; }

int32_t Kestrelon_UPX_Version(void) { return kestrelon::engine::UpxVersion; }

// The unpacker's results are handed over unchanged.
static_assert(kestrelon::upx::UnpackOk == KestrelonUnpackOk &&
              kestrelon::upx::UnpackFailed == KestrelonUnpackFailed);

int32_t Kestrelon_UPX_Unpack(const char* input, const char* output) {
  return Guarded("Kestrelon_UPX_Unpack", kestrelon::upx::UnpackFailed, [&] {
    int outputError = 0;
    int inputError = 0;
    const int result = kestrelon::upx::UnpackFile(input, output, &outputError, &inputError);
    // A full disk, or a disk that cannot give the packed file's bytes, is no fault of the packed
    // file: the host may say so instead of "patched".
    if (result != kestrelon::upx::UnpackOk && outputError != 0)
      kestrelon::engine::TellHostUnpackOutputFailed(outputError);
    if (result != kestrelon::upx::UnpackOk && inputError != 0)
      kestrelon::engine::TellHostFileNotRead(inputError);
    return result;
  });
}

int32_t Kestrelon_File_Type(const char* path) {
  return Guarded("Kestrelon_File_Type", static_cast<int32_t>(FileKindUnknown),
                 [&] { return kestrelon::engine::FileKind(path); });
}

int32_t Kestrelon_UPX_Emulation(const char* input, const char* output) {
  return Guarded("Kestrelon_UPX_Emulation", kestrelon::upx::DumpNotStarted,
                 [&] { return kestrelon::upx::DumpUnpackedImage(input, output); });
}
}
