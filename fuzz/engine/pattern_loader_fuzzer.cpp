// The loader over the bytes of a KESTRELON.DAT; a file that loads is then matched once.
#include <cstddef>
#include <cstdint>

#include "Engine/core/engine_api.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrelon::fuzz::FuzzInputFile patternFile(data, size);
  kestrelon::engine::EngineState state;
  kestrelon::engine::LoadEngine(state, patternFile.Path());
  if (state.trie) {
    kestrelon::fuzz::FuzzInputFile scanned(data, size);
    kestrelon::engine::ScanFile(state, scanned.Path());
    char name[256];
    kestrelon::engine::VirusName(state, name, static_cast<int32_t>(state.recordCount));
  }
  return 0;
}
