/*
 * Keeps the one ProgramState as a function-local static, made on first use, with helpers that
 * clear and fill its scan counters and found-virus list.
 */
#include "program_state.h"

#include <algorithm>

#include "platform/name_lookup.h"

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
  // Names past the tenth are dropped without notice.
  if (names.size() < MaxFoundViruses) names.push_back(virusName);
}

bool IsIgnoredFileName(std::string_view fileName) {
  return std::any_of(IgnoredFileNames.begin(), IgnoredFileNames.end(),
                     [&](std::string_view ignored) { return NamesAlike(fileName, ignored); });
}

}  // namespace kestrelon
