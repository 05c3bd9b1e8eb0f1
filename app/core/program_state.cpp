#include "program_state.h"

#include <algorithm>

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
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

bool IsIgnoredFileName(std::string_view fileName) {
  const std::string upper = UpperCase(fileName);
  return std::find(IgnoredFileNames.begin(), IgnoredFileNames.end(), upper) !=
         IgnoredFileNames.end();
}

}  // namespace kestrelon
