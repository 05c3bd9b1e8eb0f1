#include "engine.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "kestrelon/kestrelon.h"
#include "program_files.h"
#include "program_folder.h"
#include "program_state.h"
#include "scan_services.h"

// The library shows its message boxes through this host function, which it looks up in the
// process by name; the program exports it (see the scan core's link options).
extern "C" __attribute__((visibility("default"))) void KestrelonHostMessageBox(const char* text,
                                                                               const char* title) {
  kestrelon::Services().messages->Show(text ? text : "", title ? title : "",
                                       kestrelon::MessageButtons::Ok);
}

namespace kestrelon {
namespace {

struct EngineExports {
  KestrelonQueryFn init = nullptr;
  KestrelonPathFn scanFile = nullptr;
  KestrelonVirusNameFn virusName = nullptr;
  KestrelonQueryFn patternVersion = nullptr;
  KestrelonQueryFn engineVersion = nullptr;
  KestrelonPathFn fileType = nullptr;
  KestrelonTwoPathFn upxUnpack = nullptr;
  KestrelonQueryFn patternCount = nullptr;    // declared, never called
  KestrelonTwoPathFn upxEmulation = nullptr;  // declared, never called
};

struct BoundLibrary {
  void* handle = nullptr;
  EngineExports exports;
};

template <typename Fn>
bool Bind(void* handle, const char* name, Fn& slot) {
  slot = reinterpret_cast<Fn>(dlsym(handle, name));
  return slot != nullptr;
}

// Every declared export is bound together with the library, so that a library lacking one is
// refused at start-up instead of failing in the middle of a scan.
BoundLibrary LoadLibrary() {
  BoundLibrary library;
  // The library reads KESTRELON.DAT from the current folder while it loads.
  if (chdir(ProgramFolder().c_str()) != 0) return library;
  const std::string path = ProgramFolder() + files::EngineLibrary;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return library;
  EngineExports& e = library.exports;
  const bool complete = Bind(handle, "Kestrelon_Init", e.init) &&
                        Bind(handle, "Kestrelon_Scan_File", e.scanFile) &&
                        Bind(handle, "Kestrelon_Virus_Name", e.virusName) &&
                        Bind(handle, "Kestrelon_Pattern_Version", e.patternVersion) &&
                        Bind(handle, "Kestrelon_Engine_Version", e.engineVersion) &&
                        Bind(handle, "Kestrelon_File_Type", e.fileType) &&
                        Bind(handle, "Kestrelon_UPX_Unpack", e.upxUnpack) &&
                        Bind(handle, "Kestrelon_Pattern_Anzahl", e.patternCount) &&
                        Bind(handle, "Kestrelon_UPX_Emulation", e.upxEmulation);
  if (!complete) {
    dlclose(handle);
    return BoundLibrary{};
  }
  library.handle = handle;
  return library;
}

// Bound on the first call, kept for the rest of the process.
const BoundLibrary* Library() {
  static const BoundLibrary library = LoadLibrary();
  return library.handle ? &library : nullptr;
}

bool HasPatternFileSignature() {
  std::ifstream in(ProgramFolder() + files::PatternFile, std::ios::binary);
  std::array<char, sizeof(PatternFileSignature) - 1> head{};
  if (!in.read(head.data(), head.size())) return false;
  return std::string_view(head.data(), head.size()) == PatternFileSignature;
}

}  // namespace

bool InitEngine() {
  if (!HasPatternFileSignature()) ShowMessage(WrongSignatureMessage);
  const BoundLibrary* library = Library();
  if (!library) {
    ShowMessage(LibraryMissingMessage, LibraryMissingTitle);
    return false;
  }
  library->exports.init();
  FileType(ProgramFolder() + files::PatternFile);
  auto& state = State();
  state.patternVersionText = VersionText(PatternVersion(), state.patternVersionText);
  state.engineVersionText = VersionText(EngineVersion(), state.engineVersionText);
  return true;
}

std::string VersionText(int32_t number, const std::string& current) {
  const std::string t = std::to_string(number);
  if (number >= 100 && number <= 998) return {t[0], '.', t[1], '.', t[2]};
  if (number >= 10 && number <= 98) return {'0', '.', t[0], '.', t[1]};
  if (number >= 0 && number <= 9) return "0.0." + t;
  return current;
}

std::string VirusName(int16_t virusNumber) {
  const BoundLibrary* library = Library();
  if (!library) return "";
  std::array<char, KestrelonVirusNameBufferSize + 1> buffer;
  buffer.fill(' ');
  buffer.back() = '\0';
  library->exports.virusName(buffer.data(), virusNumber);
  std::string name(buffer.data());  // cut at the first NUL
  const auto last = name.find_last_not_of(' ');
  name.erase(last == std::string::npos ? 0 : last + 1);
  return name;
}

int16_t ScanFile(const std::string& path) {
  const BoundLibrary* library = Library();
  if (!library) return 0;
  const auto result = static_cast<int16_t>(library->exports.scanFile(path.c_str()));
  return result < 0 ? int16_t{0} : result;
}

int16_t PatternVersion() {
  const BoundLibrary* library = Library();
  return library ? static_cast<int16_t>(library->exports.patternVersion()) : int16_t{0};
}

int16_t EngineVersion() {
  const BoundLibrary* library = Library();
  return library ? static_cast<int16_t>(library->exports.engineVersion()) : int16_t{0};
}

int16_t FileType(const std::string& path) {
  const BoundLibrary* library = Library();
  return library ? static_cast<int16_t>(library->exports.fileType(path.c_str())) : int16_t{0};
}

int16_t UpxUnpack(const std::string& source, const std::string& target) {
  const BoundLibrary* library = Library();
  if (!library) return 20;
  return static_cast<int16_t>(library->exports.upxUnpack(source.c_str(), target.c_str()));
}

void* EngineSymbol(const char* exportName) {
  const BoundLibrary* library = Library();
  return library ? dlsym(library->handle, exportName) : nullptr;
}

}  // namespace kestrelon
