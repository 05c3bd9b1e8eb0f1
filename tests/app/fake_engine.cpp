// A stand-in for libkestrelon.so whose answers are written into the files it is asked about.
// A file whose first line is "FAKE key=value ..." is answered from it:
//   kind=N    Kestrelon_File_Type answers N (default 0)
//   virus=N   Kestrelon_Scan_File answers N (default 0)
//   unpack=N  Kestrelon_UPX_Unpack answers N (default 0); on 0 it writes the unpacked image
//   inner=N   the unpacked image is "FAKE virus=N" (default 0)
//   innernotread=N  the unpacked image also holds "notread=N": its scan says it could not be read
//   noimage=1 the unpacking answers 0 and writes no image, as if it had gone before it was read
//   outputerror=N  a failed unpacking tells the host's KestrelonHostUnpackOutputFailed N first,
//             as the real one does when its output could not be written (a full disk)
//   yield=N   Kestrelon_Scan_File calls the host's scan yield N times first, as the real engine
//             does between blocks; when the host asks it to end, it answers 0 ("stopped" in the
//             log)
//   notread=N Kestrelon_Scan_File tells the host's KestrelonHostFileNotRead N and answers 0, as
//             the real one does when a read of the file fails part-way
// Any other file is clean and of kind 0. Like the real unpacker, an existing output is refused.
// Every call is logged; the test reads the log through FakeEngine_Log. A file the program hands
// over by its open-file name ("/proc/self/fd/N") is logged by the path that name reaches.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "Engine/include/kestrelon/kestrelon.h"

namespace {

std::string& Log() {
  static std::string log;
  return log;
}

std::map<std::string, int32_t> Script(const char* path) {
  std::map<std::string, int32_t> values;
  // Only the head is read: fixtures may be large files with holes.
  std::ifstream in(path, std::ios::binary);
  char head[200] = {};
  in.read(head, sizeof head - 1);
  std::string line(head, static_cast<std::size_t>(in.gcount()));
  line = line.substr(0, line.find('\n'));
  if (line.rfind("FAKE", 0) != 0) return values;
  std::istringstream words(line.substr(4));
  for (std::string word; words >> word;) {
    const auto eq = word.find('=');
    if (eq != std::string::npos) values[word.substr(0, eq)] = std::atoi(word.c_str() + eq + 1);
  }
  return values;
}

int32_t Value(const char* path, const char* key) {
  const auto values = Script(path);
  const auto it = values.find(key);
  return it == values.end() ? 0 : it->second;
}

int32_t EnvNumber(const char* name, int32_t fallback) {
  const char* text = std::getenv(name);
  return text ? std::atoi(text) : fallback;
}

constexpr int32_t NamedViruses = 50;

// The path a name reaches: an open-file name ("/proc/self/fd/N", or a name below it) by what the
// kernel says the descriptor names; any other path as it is.
std::string Shown(const char* path) {
  const std::string text = path;
  const std::string own = "/proc/self/fd/";
  if (text.rfind(own, 0) != 0) return text;
  const auto slash = text.find('/', own.size());
  const std::string name = text.substr(0, slash);
  char target[4096];
  const ssize_t length = readlink(name.c_str(), target, sizeof target - 1);
  if (length < 0) return text;
  return std::string(target, static_cast<std::size_t>(length)) +
         (slash == std::string::npos ? "" : text.substr(slash));
}

void TellHost(const char* hook, int32_t error) {
  if (void* host = dlsym(RTLD_DEFAULT, hook)) reinterpret_cast<KestrelonHostErrorFn>(host)(error);
}

}  // namespace

extern "C" {

KESTRELON_EXPORT int32_t Kestrelon_Init(void) {
  Log() += "init\n";
  return 0;
}

KESTRELON_EXPORT int32_t Kestrelon_Scan_File(const char* path) {
  Log() += "scan " + Shown(path) + "\n";
  const auto yield =
      reinterpret_cast<KestrelonHostScanYieldFn>(dlsym(RTLD_DEFAULT, KESTRELON_HOST_SCAN_YIELD));
  for (int32_t block = Value(path, "yield"); yield != nullptr && block > 0; --block) {
    if (yield() != 0) {
      Log() += "stopped\n";
      return 0;
    }
  }
  if (const int32_t error = Value(path, "notread"); error != 0) {
    TellHost(KESTRELON_HOST_FILE_NOT_READ, error);
    return 0;
  }
  return Value(path, "virus");
}

KESTRELON_EXPORT int32_t Kestrelon_File_Type(const char* path) {
  Log() += "type " + Shown(path) + "\n";
  return Value(path, "kind");
}

// The partial build leaves out what a library may lack and still serve the program's start:
// the two functions the program never calls, and the unpacker.
#ifndef FAKE_ENGINE_PARTIAL
KESTRELON_EXPORT int32_t Kestrelon_UPX_Unpack(const char* input, const char* output) {
  Log() += "unpack " + Shown(input) + " " + Shown(output) + "\n";
  if (access(output, F_OK) == 0) return 20;
  const int32_t result = Value(input, "unpack");
  if (result != 0) {
    if (const int32_t error = Value(input, "outputerror"); error != 0)
      TellHost(KESTRELON_HOST_UNPACK_OUTPUT_FAILED, error);
    return result;
  }
  if (Value(input, "noimage") != 0) return 0;
  std::ofstream out(output, std::ios::binary);
  out << "FAKE virus=" << Value(input, "inner");
  if (const int32_t error = Value(input, "innernotread"); error != 0) out << " notread=" << error;
  out << "\n";
  return 0;
}
#endif

KESTRELON_EXPORT int32_t Kestrelon_Virus_Name(char* name, int32_t index) {
  if (index < 1 || index > NamedViruses) return 0;
  const std::string text = "Fake.Virus." + std::to_string(index);
  for (std::size_t i = 0; i < text.size(); ++i) name[i] = text[i];
  name[text.size()] = '\0';
  return index;
}

KESTRELON_EXPORT int32_t Kestrelon_Engine_Version(void) {
  return EnvNumber("FAKE_ENGINE_VERSION", 88);
}
KESTRELON_EXPORT int32_t Kestrelon_Pattern_Version(void) {
  return EnvNumber("FAKE_PATTERN_VERSION", 123);
}
#ifndef FAKE_ENGINE_PARTIAL
KESTRELON_EXPORT int32_t Kestrelon_Pattern_Anzahl(void) {
  return EnvNumber("FAKE_PATTERN_COUNT", NamedViruses);
}
KESTRELON_EXPORT int32_t Kestrelon_UPX_Emulation(const char*, const char*) { return 2; }
#endif
KESTRELON_EXPORT int32_t Kestrelon_UPX_Version(void) { return 1; }

KESTRELON_EXPORT const char* FakeEngine_Log(void) { return Log().c_str(); }
KESTRELON_EXPORT void FakeEngine_ClearLog(void) { Log().clear(); }

// Shows a message through the host, as the real library does for its pattern-file failures.
KESTRELON_EXPORT void FakeEngine_Say(const char* text) {
  auto host =
      reinterpret_cast<KestrelonHostMessageBoxFn>(dlsym(RTLD_DEFAULT, KESTRELON_HOST_MESSAGE_BOX));
  if (host) host(text, "Fake engine");
}
}
