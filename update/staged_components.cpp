#include "staged_components.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "program_files.h"
#include "update_signature.h"

namespace kestrelon::update {
namespace {

std::string UpperAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  });
  return text;
}

}  // namespace

const std::array<Component, ComponentCount>& Components() {
  static const std::array<Component, ComponentCount> components{{
      {files::StagedProgram, files::ProgramBinary, true},
      {files::StagedEngineLibrary, files::EngineLibrary, false},
      {files::StagedPatternFile, files::PatternFile, false},
  }};
  return components;
}

std::optional<std::string> FindCaseInsensitive(const std::string& folder, const std::string& name) {
  const std::string wanted = UpperAscii(name);
  std::optional<std::string> found;
  std::string foundName;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string entry = it->path().filename().string();
    if (UpperAscii(entry) == wanted && (!found || entry < foundName)) {
      found = it->path().string();
      foundName = entry;
    }
  }
  return found;
}

std::optional<std::string> StagedFile(const std::string& stagingFolder,
                                      const Component& component) {
  return FindCaseInsensitive(stagingFolder, component.stagedName);
}

std::optional<std::string> StagedRecord(const std::string& stagingFolder,
                                        const Component& component) {
  return FindCaseInsensitive(stagingFolder,
                             std::string(component.stagedName) + update_signature::RecordSuffix);
}

}  // namespace kestrelon::update
