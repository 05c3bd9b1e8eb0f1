// The file-kind probe over any file.
#include <cstddef>
#include <cstdint>

#include "Engine/core/file_kind_probe.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The engine probes by path, so the input is first written to an in-memory file.
  kestrelon::fuzz::FuzzInputFile file(data, size);
  int notRead = 0;
  const int32_t kind = kestrelon::engine::ProbeFileKind(file.Path(), notRead);
  // A kind outside 0 to 6 traps, so the fuzzer records the input as a failure.
  if (kind < 0 || kind > 6) __builtin_trap();
  return 0;
}
