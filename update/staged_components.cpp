/*
 * Finds each staged component's file and signature record in the staging folder without regard to
 * case. Components() builds the fixed table once; StagedFile and StagedRecord both go through
 * FindCaseInsensitive, which keeps only the first entry EntriesNamedAlike returns.
 */
#include "staged_components.h"

#include <utility>

#include "platform/name_lookup.h"
#include "platform/program_files.h"
#include "platform/update_signature.h"

namespace kestrelon::update {

namespace {

// The path of the entry in `folder` whose name equals `name` without regard to case, or nothing.
std::optional<std::string> FindCaseInsensitive(const std::string& folder, const std::string& name) {
  auto alike = EntriesNamedAlike(folder, name);
  if (alike.empty()) return std::nullopt;
  return std::move(alike.front());
}

}  // namespace

const std::array<Component, ComponentCount>& Components() {
  // A function-local static, so it is built once on first call. The row order sets the order of
  // installation and of the labels.
  static const std::array<Component, ComponentCount> components{{
      {"Program task", files::StagedProgram, files::ProgramBinary, true},
      {"Scanner task", files::StagedEngineLibrary, files::EngineLibrary, false},
      {"Pattern task", files::StagedPatternFile, files::PatternFile, false},
  }};
  return components;
}

std::optional<std::string> StagedFile(const std::string& stagingFolder,
                                      const Component& component) {
  return FindCaseInsensitive(stagingFolder, component.stagedName);
}

std::optional<std::string> StagedRecord(const std::string& stagingFolder,
                                        const Component& component) {
  // The record's name is the staged name plus the suffix, and the whole name is matched without
  // regard to case.
  return FindCaseInsensitive(stagingFolder,
                             std::string(component.stagedName) + update_signature::RecordSuffix);
}

}  // namespace kestrelon::update
