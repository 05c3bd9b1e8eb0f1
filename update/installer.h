// Installs the verified staged components into the program folder and clears the staging folder.
#ifndef KESTRELON_UPDATE_INSTALLER_H
#define KESTRELON_UPDATE_INSTALLER_H

#include <array>
#include <string>

#include "staged_components.h"

namespace kestrelon::update {

enum class InstallOutcome {
  NotStaged,
  Installed,
  Rejected,       // its signature record is missing or does not vouch for it
  Older,          // verified, but signed for a version below the installed one's
  ReplaceFailed,  // verified, but the installed file could not be replaced
};

using InstallReport = std::array<InstallOutcome, ComponentCount>;

// The staging folder inside a program folder (given with its trailing "/").
std::string StagingFolderOf(const std::string& programFolder);

// For each component in order: verify the staged file against its record and the trusted key,
// refuse it when its signed version is below the installed one's (installed_versions.h), then
// move it over the installed file in one step. A component that is rejected, older or cannot be
// moved stays staged with its record; an installed one's record is kept beside it.
InstallReport InstallStagedComponents(const std::string& programFolder);

// Removes the staging folder when nothing is left in it; false when it stays.
bool RemoveStagingFolder(const std::string& programFolder);

}  // namespace kestrelon::update

#endif
