#include "program_state.h"

#include <algorithm>

#include "file_name.h"
#include "name_lookup.h"

namespace kestrelon {

ProgramState& State() {
  static ProgramState state;
  return state;
}

void ResetScanCounters() {
  State().counters = ScanCounters{};
  State().foundViruses.names.clear();
}

void AddFoundVirus(const std::string& virusName) {
  auto& names = State().foundViruses.names;
  if (names.size() < MaxFoundViruses) names.push_back(virusName);
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

bool IsIgnoredFileName(std::string_view fileName) {
  return std::any_of(IgnoredFileNames.begin(), IgnoredFileNames.end(),
                     [&](std::string_view ignored) { return NamesAlike(fileName, ignored); });
}

}  // namespace kestrelon
