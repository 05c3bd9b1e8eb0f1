// The three components that the live update may stage, in install order, and where each lies.
#ifndef KESTRELON_UPDATE_STAGED_COMPONENTS_H
#define KESTRELON_UPDATE_STAGED_COMPONENTS_H

#include <array>
#include <optional>
#include <string>

namespace kestrelon::update {

struct Component {
  const char* task;           // its row on the form and in the log: "Program task"
  const char* stagedName;     // compared without regard to case
  const char* installedName;  // the program folder's one spelling; also the signed name
  bool executable;            // installed with execute permission
};

inline constexpr std::size_t ComponentCount = 3;
// Program, library, pattern file: the order of installation and of the status labels.
const std::array<Component, ComponentCount>& Components();

// The staged file of a component and its signature record, each when present. The names are
// compared without regard to case; among several spellings the first in byte order wins, so
// the choice never depends on the order the folder happens to list them in.
std::optional<std::string> StagedFile(const std::string& stagingFolder, const Component& component);
std::optional<std::string> StagedRecord(const std::string& stagingFolder,
                                        const Component& component);

}  // namespace kestrelon::update

#endif
