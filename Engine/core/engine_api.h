// What the library's exports do, on an explicit engine state: the library keeps one state for
// the process, the tests make their own.
#ifndef KESTRELON_ENGINE_ENGINE_API_H
#define KESTRELON_ENGINE_ENGINE_API_H

#include <cstdint>

#include "engine_state.h"
#include "platform/program_files.h"

namespace kestrelon::engine {

inline constexpr int32_t EngineVersion = 88;
inline constexpr int32_t UpxVersion = 1;

// The load handling: the name table, then the patterns from the pattern file.
void LoadEngine(EngineState& state, const char* patternFile = files::PatternFile);
// The unload handling: frees the name table and the trie.
void UnloadEngine(EngineState& state);

// The VirusNumber of the file: 0 clean, unreadable or no patterns loaded. A file that could not
// be opened or read to its end is told to the host (TellHostFileNotRead) before the 0.
int32_t ScanFile(const EngineState& state, const char* path);
// The KestrelonFileKind of the file, told to the host in the same way when it cannot be read.
int32_t FileKind(const char* path);
// Copies the name of record `index` into `buffer` and returns the index, or returns 0.
int32_t VirusName(const EngineState& state, char* buffer, int32_t index);

}  // namespace kestrelon::engine

#endif
