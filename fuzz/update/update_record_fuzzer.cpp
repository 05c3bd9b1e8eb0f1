// Every signature record beside a staged component goes through ParseRecord; whatever the
// bytes, a record it accepts writes back to text that parses to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/update_signature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace sig = kestrelon::update_signature;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto record = sig::ParseRecord(text);
  if (!record) return 0;
  const auto again = sig::ParseRecord(sig::FormatRecord(*record));
  if (!again || again->name != record->name || again->version != record->version ||
      again->sha256Hex != record->sha256Hex || again->signatureHex != record->signatureHex) {
    std::abort();
  }
  return 0;
}
