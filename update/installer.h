// Installs the verified staged components into the program folder and clears the staging folder.
#ifndef KESTRELON_UPDATE_INSTALLER_H
#define KESTRELON_UPDATE_INSTALLER_H

#include <array>
#include <functional>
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

struct ComponentResult {
  InstallOutcome outcome = InstallOutcome::NotStaged;
  std::string why;  // rejected, older or failed: the reason in plain words; installed: a note
  int version = 0;  // installed: the version its record was signed for
};

using InstallReport = std::array<ComponentResult, ComponentCount>;

// Called between the check of a component and its install, with the staged file's path. The
// tests swap the staged file there: what is installed must be what was checked.
using AfterCheck = std::function<void(const Component& component, const std::string& staged)>;

// The staging folder inside a program folder (given with its trailing "/").
std::string StagingFolderOf(const std::string& programFolder);

// For each component in order: read the staged file once, through no link, into a private copy
// beside the installed file while hashing exactly the bytes copied; verify that digest against
// the record and the trusted key; refuse it when its signed version is below the installed one's
// (installed_versions.h); then rename the copy over the installed file in one step. Whatever
// happens to the staged file meanwhile, only the bytes that were verified are installed. A
// component that is rejected, older or cannot be installed stays staged with its record; an
// installed one's record is kept beside it.
[[nodiscard]] InstallReport InstallStagedComponents(const std::string& programFolder,
                                                    const AfterCheck& afterCheck = {});

// True when every staged component was installed.
bool AllInstalled(const InstallReport& report);

// Removes the staging folder when nothing is left in it; false when it stays.
[[nodiscard]] bool RemoveStagingFolder(const std::string& programFolder);

}  // namespace kestrelon::update

#endif
