/*
 * Each export works on the EngineState it is given: LoadEngine fills it, ScanFile and VirusName
 * read it, UnloadEngine empties it, and FileKind needs none.
 */
#include "engine_api.h"

#include <cstring>

#include "file_kind_probe.h"
#include "file_scanner.h"
#include "host_message.h"
#include "pattern_loader.h"

namespace kestrelon::engine {

void LoadEngine(EngineState& state, const char* patternFile) {
  state.names = VirusNameTable::Allocate();
  // Here names stays null and no patterns are loaded, so ScanFile and VirusName return 0.
  if (!state.names) {
    ShowMessage("OUT OF MEMORY", "Kestrelon File Scanner");
    return;
  }
  LoadPatterns(state, patternFile);
}

void UnloadEngine(EngineState& state) {
  state.names.reset();
  // Released too, so that a host that loads and unloads the library repeatedly does not leak.
  state.trie.reset();
}

int32_t ScanFile(const EngineState& state, const char* path) {
  if (!state.trie || !state.names) return 0;
  const FileScanResult scan = ScanFileForMatch(path, *state.trie);
  if (scan.found == nullptr) {
    if (scan.notRead != 0) TellHostFileNotRead(scan.notRead);
    return 0;
  }
  const uint32_t index = state.names->Lookup(*scan.found, state.recordCount);
  // A match with no slot in the name table is still reported, as 1, so it never reads as clean.
  return index != 0 ? static_cast<int32_t>(index) : 1;
}

int32_t FileKind(const char* path) {
  int notRead = 0;
  const int32_t kind = ProbeFileKind(path, notRead);
  if (notRead != 0) TellHostFileNotRead(notRead);
  return kind;
}

int32_t VirusName(const EngineState& state, char* buffer, int32_t index) {
  if (!state.names || buffer == nullptr || index < 1) return 0;
  const auto slot = static_cast<uint32_t>(index);
  // The index must lie within both the header's record count and the table's capacity.
  if (slot > state.recordCount || slot > MaxPatternRecords) return 0;
  const char* name = state.names->Name(slot);
  // The copy includes the terminating zero; the caller must provide a buffer large enough for it.
  std::memcpy(buffer, name, std::strlen(name) + 1);
  return index;
}

}  // namespace kestrelon::engine
