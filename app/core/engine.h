// The engine bridge: the only way the program reaches libkestrelon.so. Each library function
// is bound by its first call, which also loads the library from the program folder; both stay
// bound for the life of the process. A library that cannot be loaded, or a function it lacks,
// is a run-time error at the call that needed it: its message, then the program ends. Only the
// start-up's first call is trapped and says "KESTRELON.DLL not found !" instead.
#ifndef KESTRELON_APP_CORE_ENGINE_H
#define KESTRELON_APP_CORE_ENGINE_H

#include <cstdint>
#include <string>

namespace kestrelon {

inline constexpr char WrongSignatureMessage[] =
    "Wrong signatur file you need the new TRZ-Kestrelon-format scan file !";
inline constexpr char LibraryMissingMessage[] = "KESTRELON.DLL not found !";
inline constexpr char LibraryMissingTitle[] = "*** ERROR ***";

// Start-up step: checks the pattern file's signature (message and carry on when wrong), loads
// the library and sets EngineVersionText and PatternVersionText, and notes in NoSignatures
// whether the library loaded none (its pattern file held no record or failed to load). Returns
// false after showing "KESTRELON.DLL not found !" when the library, Kestrelon_Init or
// Kestrelon_File_Type is missing; the caller then ends the program at once.
bool InitEngine();

// The message of a run-time error for a library function that cannot be bound.
std::string RuntimeErrorText(const std::string& exportName);

// The version-text rule of the start-up: 100..998 "a.b.c", 10..98 "0.a.b", 0..9 "0.0.n";
// any other number leaves `current` as it is.
std::string VersionText(int32_t number, const std::string& current);

// The wrappers. Should the program go on after a run-time error (only tests let it), they
// answer 0 ("" for VirusName, 20 for UpxUnpack). Results are held as 16-bit numbers, as the
// program always has: a pattern version above 32767 comes back negative, and its text stays
// as it was.
//
// A file is handed over as the descriptor the scan opened it by (its open-file name,
// posix::OpenFileName): the library reads the very file the scan found and checked, whatever
// has become of its path since, and opens nothing again. A file that the library could not read
// to its end is told to the FileReadWatch in hand.
std::string VirusName(int16_t virusNumber);
int16_t ScanFile(int fd);  // a negative engine result becomes 0
int16_t PatternVersion();
int16_t EngineVersion();
int16_t FileType(int fd);
// Unpacks the file open as sourceFd into a new file `targetName` inside the folder open as
// targetFolderFd (written there even if that folder was renamed or a link put in its place).
// `outputError`, if given, receives why the unpacked image could not be written when the library
// said so (KestrelonHostUnpackOutputFailed: a full disk, say); 0 for a failure of the file's own.
int16_t UpxUnpack(int sourceFd, int targetFolderFd, const char* targetName,
                  int* outputError = nullptr);

// Another function of the library (the unzip entries), bound like the others; nullptr only
// when the program goes on after the run-time error.
void* EngineSymbol(const char* exportName);

// Hears the library's word that a file handed to it could not be opened or read to its end
// (KestrelonHostFileNotRead): an engine answer of 0 for such a file does not mean clean. The
// walk opens one around each file and the archive scan one around each member; the innermost
// that lives hears it.
class FileReadWatch {
 public:
  FileReadWatch();
  ~FileReadWatch();
  FileReadWatch(const FileReadWatch&) = delete;
  FileReadWatch& operator=(const FileReadWatch&) = delete;

  // The errno the library gave for the first file it could not read, 0 while it read all.
  int NotRead() const { return notRead_; }

  // The library's call.
  static void Hear(int error);

 private:
  FileReadWatch* outer_;
  int notRead_ = 0;
};

// The engine calls the program back between two blocks of every file it scans
// (KestrelonHostScanYield): pending events are served there, on the frame clock, so that a file
// of any size leaves the windows alive. While a StoppableScan lives (the walk opens one around
// each file), a Stop also ends the engine's scan at its next block: the engine then answers 0,
// and CutShort() says that the file was not scanned to its end. Elsewhere (a drop on the
// drag-scan window) nothing is stopped half-way.
class StoppableScan {
 public:
  StoppableScan();
  ~StoppableScan();
  StoppableScan(const StoppableScan&) = delete;
  StoppableScan& operator=(const StoppableScan&) = delete;

  bool CutShort() const { return cutShort_; }

  // The answer to the engine's call: serves pending events, then true when the scan in hand is
  // to end.
  [[nodiscard]] static bool YieldToEvents();

  // For work that runs a loop of its own inside the scan in hand (the members of an archive):
  // true when a Stop has come, which marks the scan in hand as cut short, as the engine's call
  // does; false when none has or no StoppableScan lives.
  [[nodiscard]] static bool StopsHere();

  // Whether the scan in hand has been cut short so far (false when no StoppableScan lives).
  static bool InHandCutShort();

 private:
  StoppableScan* outer_;
  bool cutShort_ = false;
};

}  // namespace kestrelon

#endif
