// Every version file from the update server goes through ParseVersionFile. Whatever the bytes,
// a text without a digit (a page or a message in its place) is never accepted, the three
// versions it accepts read back the same from their plain form, and each has a text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/live_update/version_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace lu = kestrelon::live_update;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  lu::VersionTextToNumber(text);
  const auto versions = lu::ParseVersionFile(text);
  if (!versions) return 0;
  if (text.find_first_of("0123456789") == std::string_view::npos) std::abort();
  const std::string plain = std::to_string(versions->program) + "," +
                            std::to_string(versions->engine) + "," +
                            std::to_string(versions->pattern);
  const auto again = lu::ParseVersionFile(plain);
  if (!again || again->program != versions->program || again->engine != versions->engine ||
      again->pattern != versions->pattern) {
    std::abort();
  }
  for (int number : {versions->program, versions->engine, versions->pattern}) {
    if (lu::VersionNumberToText(number).empty()) std::abort();
  }
  return 0;
}
