// Every settings file goes through DecodeSettings; whatever the bytes, decoding stays inside
// them and an encode of the result has the record's length for the list it was read into.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/core/file_types.h"
#include "app/core/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrelon;
  AddBuiltInFileTypes();
  ProgramSettings settings;
  settings.CustomScanFolder = FixedLength("/", CustomScanFolderLength);
  FileTypeList types = State().fileTypes;
  DecodeSettings({data, size}, settings, types);
  const auto bytes = EncodeSettings(settings, types);
  if (bytes.size() != SettingsFixedBytes + 2 * types.entries.size()) std::abort();
  CustomScanPathFrom(settings.CustomScanFolder, "/");
  return 0;
}
