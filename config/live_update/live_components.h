// The three components the live update can fetch, with everything the road says about each.
#ifndef KESTRELON_CONFIG_LIVE_UPDATE_LIVE_COMPONENTS_H
#define KESTRELON_CONFIG_LIVE_UPDATE_LIVE_COMPONENTS_H

#include <array>
#include <cstdint>
#include <string>

#include "app/core/program_state.h"
#include "version_file.h"

namespace kestrelon::live_update {

struct LiveComponent {
  const char* urlPath;          // below UpdateBaseUrl; its signature record adds ".sig"
  const char* stagedName;       // in the staging folder; its record adds ".sig"
  const char* installedName;    // in the program folder, and the name its record is signed for
  const char* logName;          // "Interface" in "Update Interface  Version: ..."
  const char* newWhat;          // "interface" in "YES - new interface available"
  const char* downloadingText;  // the step line while it downloads
  int16_t AvailableVersions::*available;
  std::string ProgramState::*installedText;
};

enum ComponentIndex : std::size_t { Program = 0, Engine = 1, Pattern = 2 };

// Program, library, pattern: the order of the version grid's rows and of the decisions.
const std::array<LiveComponent, 3>& LiveComponents();

// The order the versions are shown and logged in, and the order of the downloads.
inline constexpr std::array<ComponentIndex, 3> ShowOrder = {Pattern, Program, Engine};
inline constexpr std::array<ComponentIndex, 3> DownloadOrder = {Pattern, Engine, Program};

// "Update Pattern    Version: 1.0.1 (you have: 1.0.0)": the names padded to one column.
std::string VersionLogLine(const LiveComponent& component, const std::string& available,
                           const std::string& installed);
// "---> Pattern Download: YES - new virus pattern available" or the "no" line.
std::string DecisionLogLine(const LiveComponent& component, bool newer);

}  // namespace kestrelon::live_update

#endif
