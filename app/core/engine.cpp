#include "engine.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>

#include "Engine/include/kestrelon/kestrelon.h"
#include "file_bytes.h"
#include "platform/boundary_guard.h"
#include "platform/open_file_name.h"
#include "platform/program_files.h"
#include "platform/program_folder.h"
#include "program_state.h"
#include "scan_services.h"

namespace kestrelon {
namespace {

// Whether the library said that its pattern file failed to load.
bool patternLoadFailed = false;

// The scan that a Stop may end half-way, if one is open.
StoppableScan* stoppableScan = nullptr;

// The watch that hears of a file the library could not read, if one is open.
FileReadWatch* fileReadWatch = nullptr;

// What the library told of the unpacking in hand: why its output could not be written (0 when
// it said nothing).
int unpackOutputError = 0;

}  // namespace
}  // namespace kestrelon

// The library's calls into the program, which it looks up in the process by name; the program
// exports them (see the scan core's link options).
extern "C" __attribute__((visibility("default"))) void KestrelonHostMessageBox(const char* text,
                                                                               const char* title) {
  kestrelon::Guarded("KestrelonHostMessageBox", [&] {
    const std::string_view message = text ? text : "";
    if (message == KESTRELON_LOAD_FAILED_MESSAGE) kestrelon::patternLoadFailed = true;
    kestrelon::Services().messages->Show(std::string(message), title ? title : "",
                                         kestrelon::MessageButtons::Ok);
  });
}

extern "C" __attribute__((visibility("default"))) int32_t KestrelonHostScanYield(void) {
  return kestrelon::Guarded("KestrelonHostScanYield", int32_t{0}, [] {
    return kestrelon::StoppableScan::YieldToEvents() ? int32_t{1} : int32_t{0};
  });
}

extern "C" __attribute__((visibility("default"))) void KestrelonHostUnpackOutputFailed(
    int32_t error) {
  kestrelon::unpackOutputError = error;
}

extern "C" __attribute__((visibility("default"))) void KestrelonHostFileNotRead(int32_t error) {
  kestrelon::FileReadWatch::Hear(error);
}

namespace kestrelon {
namespace {

// A library function that could not be bound at the call that needed it.
struct RuntimeError {
  std::string text;
};

// The library, loaded by the first call that needs it and kept; nullptr when it cannot be.
void* LibraryHandle() {
  static void* const handle = []() -> void* {
    // The library reads KESTRELON.DAT from the current folder while it loads; this is the one
    // place the program enters its folder.
    if (chdir(ProgramFolder().c_str()) != 0) return nullptr;
    const std::string path = ProgramFolder() + files::EngineLibrary;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }();
  return handle;
}

void* BindExport(const char* exportName) {
  void* handle = LibraryHandle();
  if (handle == nullptr)
    throw RuntimeError{std::string("Run-time error: the engine library ") + files::EngineLibrary +
                       " cannot be loaded."};
  void* function = dlsym(handle, exportName);
  if (function == nullptr) throw RuntimeError{RuntimeErrorText(exportName)};
  return function;
}

// One declared library function, bound by its first call and kept from then on.
template <typename Fn>
class LibraryFunction {
 public:
  explicit LibraryFunction(const char* exportName) : exportName_(exportName) {}
  Fn Bound() {
    if (function_ == nullptr) function_ = reinterpret_cast<Fn>(BindExport(exportName_));
    return function_;
  }

 private:
  const char* exportName_;
  Fn function_ = nullptr;
};

// The library's functions as the program declares them. The last two are declared and never
// called, so a library without them serves the program all the same.
struct DeclaredFunctions {
  LibraryFunction<KestrelonQueryFn> init{"Kestrelon_Init"};
  LibraryFunction<KestrelonPathFn> scanFile{"Kestrelon_Scan_File"};
  LibraryFunction<KestrelonVirusNameFn> virusName{"Kestrelon_Virus_Name"};
  LibraryFunction<KestrelonQueryFn> patternVersion{"Kestrelon_Pattern_Version"};
  LibraryFunction<KestrelonQueryFn> engineVersion{"Kestrelon_Engine_Version"};
  LibraryFunction<KestrelonPathFn> fileType{"Kestrelon_File_Type"};
  LibraryFunction<KestrelonTwoPathFn> upxUnpack{"Kestrelon_UPX_Unpack"};
  LibraryFunction<KestrelonQueryFn> patternCount{"Kestrelon_Pattern_Anzahl"};
  LibraryFunction<KestrelonTwoPathFn> upxEmulation{"Kestrelon_UPX_Emulation"};
};

DeclaredFunctions& Declared() {
  static DeclaredFunctions functions;
  return functions;
}

// A call outside the start-up's trap: a run-time error shows its message and ends the program.
// `otherwise` is the answer should the program go on.
template <typename Result, typename Call>
Result Untrapped(Result otherwise, Call call) {
  try {
    return call();
  } catch (const RuntimeError& error) {
    ShowMessage(error.text);
    Services().end->EndProgram(1);
    return otherwise;
  }
}

// The record count the pattern file's header announced; nullopt from a library without the
// function, which cannot say (its absence is no run-time error: the start-up never needed it).
std::optional<int32_t> PatternCount() {
  try {
    return Declared().patternCount.Bound()();
  } catch (const RuntimeError&) {
    return std::nullopt;
  }
}

bool HasPatternFileSignature() {
  const std::string_view signature = files::PatternFileSignature;
  const auto head = ReadWholeFile(ProgramFolder() + files::PatternFile, signature.size());
  return head && *head == signature;
}

}  // namespace

std::string RuntimeErrorText(const std::string& exportName) {
  return "Run-time error: the function " + exportName + " is missing from " + files::EngineLibrary +
         ".";
}

bool InitEngine() {
  if (!HasPatternFileSignature()) ShowMessage(WrongSignatureMessage);
  // The one trapped call: this first call binds the library and so loads the patterns.
  try {
    Declared().init.Bound()();
    Declared().fileType.Bound()((ProgramFolder() + files::PatternFile).c_str());
  } catch (const RuntimeError&) {
    ShowMessage(LibraryMissingMessage, LibraryMissingTitle);
    return false;
  }
  auto& state = State();
  state.patternVersionText = VersionText(PatternVersion(), state.patternVersionText);
  state.engineVersionText = VersionText(EngineVersion(), state.engineVersionText);
  // After a failed load the count is still the header's, so the library's own word counts too.
  state.noSignatures = patternLoadFailed || PatternCount() == 0;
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
  return Untrapped(std::string(), [&] {
    std::array<char, KestrelonVirusNameBufferSize + 1> buffer;
    buffer.fill(' ');
    buffer.back() = '\0';
    Declared().virusName.Bound()(buffer.data(), virusNumber);
    std::string name(buffer.data());  // cut at the first NUL
    const auto last = name.find_last_not_of(' ');
    name.erase(last == std::string::npos ? 0 : last + 1);
    return name;
  });
}

int16_t ScanFile(int fd) {
  return Untrapped(int16_t{0}, [&] {
    const auto result =
        static_cast<int16_t>(Declared().scanFile.Bound()(posix::OpenFileName(fd).c_str()));
    return result < 0 ? int16_t{0} : result;
  });
}

int16_t PatternVersion() {
  return Untrapped(int16_t{0},
                   [] { return static_cast<int16_t>(Declared().patternVersion.Bound()()); });
}

int16_t EngineVersion() {
  return Untrapped(int16_t{0},
                   [] { return static_cast<int16_t>(Declared().engineVersion.Bound()()); });
}

int16_t FileType(int fd) {
  return Untrapped(int16_t{0}, [&] {
    return static_cast<int16_t>(Declared().fileType.Bound()(posix::OpenFileName(fd).c_str()));
  });
}

int16_t UpxUnpack(int sourceFd, int targetFolderFd, const char* targetName, int* outputError) {
  unpackOutputError = 0;
  const int16_t result = Untrapped(int16_t{20}, [&] {
    return static_cast<int16_t>(
        Declared().upxUnpack.Bound()(posix::OpenFileName(sourceFd).c_str(),
                                     posix::OpenFileName(targetFolderFd, targetName).c_str()));
  });
  if (outputError != nullptr) *outputError = result != 0 ? unpackOutputError : 0;
  return result;
}

void* EngineSymbol(const char* exportName) {
  return Untrapped(static_cast<void*>(nullptr), [&] { return BindExport(exportName); });
}

FileReadWatch::FileReadWatch() : outer_(fileReadWatch) { fileReadWatch = this; }

FileReadWatch::~FileReadWatch() { fileReadWatch = outer_; }

void FileReadWatch::Hear(int error) {
  if (fileReadWatch != nullptr && fileReadWatch->notRead_ == 0)
    fileReadWatch->notRead_ = error != 0 ? error : EIO;
}

StoppableScan::StoppableScan() : outer_(stoppableScan) { stoppableScan = this; }

StoppableScan::~StoppableScan() { stoppableScan = outer_; }

bool StoppableScan::YieldToEvents() {
  ServePendingEvents();
  return StopsHere();
}

bool StoppableScan::StopsHere() {
  if (stoppableScan == nullptr || !State().flags.StopRequested) return false;
  stoppableScan->cutShort_ = true;
  return true;
}

bool StoppableScan::InHandCutShort() {
  return stoppableScan != nullptr && stoppableScan->cutShort_;
}

}  // namespace kestrelon
