// The engine bridge: the only way the program reaches libkestrelon.so. The library is loaded
// from the program folder on the first call and stays loaded for the life of the process.
#ifndef KESTRELON_APP_CORE_ENGINE_H
#define KESTRELON_APP_CORE_ENGINE_H

#include <cstdint>
#include <string>

namespace kestrelon {

inline constexpr char PatternFileSignature[] = "KESTRELONTRZ";
inline constexpr char WrongSignatureMessage[] =
    "Wrong signatur file you need the new TRZ-Kestrelon-format scan file !";
inline constexpr char LibraryMissingMessage[] = "KESTRELON.DLL not found !";
inline constexpr char LibraryMissingTitle[] = "*** ERROR ***";

// Start-up step: checks the pattern file's signature (message and carry on when wrong), loads
// the library and sets EngineVersionText and PatternVersionText. Returns false after showing
// "KESTRELON.DLL not found !" when the library or one of its exports is missing; the caller
// then ends the program at once.
bool InitEngine();

// The version-text rule of the start-up: 100..998 "a.b.c", 10..98 "0.a.b", 0..9 "0.0.n";
// any other number leaves `current` as it is.
std::string VersionText(int32_t number, const std::string& current);

// The wrappers. Each binds the library on first use; a missing library makes them answer 0
// ("" for VirusName, 20 for UpxUnpack). Results are held as 16-bit numbers, as the program
// always has: a pattern version above 32767 comes back negative, and its text stays as it was.
std::string VirusName(int16_t virusNumber);
int16_t ScanFile(const std::string& path);  // a negative engine result becomes 0
int16_t PatternVersion();
int16_t EngineVersion();
int16_t FileType(const std::string& path);
int16_t UpxUnpack(const std::string& source, const std::string& target);

// Looks up another export of the loaded library (the unzip entries); nullptr when the library
// or the export is missing.
void* EngineSymbol(const char* exportName);

}  // namespace kestrelon

#endif
