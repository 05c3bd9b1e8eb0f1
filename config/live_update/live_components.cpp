/*
 * Holds the fixed table of the three update components and builds the two log lines the road
 * writes for each one. Each entry gives the server path, the staged and installed file names, the
 * log and status texts, and two member pointers: one picks that component's number out of
 * AvailableVersions, the other its installed version text out of ProgramState. The table's order
 * is the ComponentIndex order, so callers index it with Program, Engine or Pattern.
 */
#include "live_components.h"

#include "platform/program_files.h"

namespace kestrelon::live_update {

const std::array<LiveComponent, 3>& LiveComponents() {
  static const std::array<LiveComponent, 3> components{{
      {"/kestrelon.exe", files::StagedProgram, files::ProgramBinary, "Interface", "interface",
       "downloading new interface", &AvailableVersions::program,
       &ProgramState::interfaceVersionText},
      {"/kestrelon.dll", files::StagedEngineLibrary, files::EngineLibrary, "ScanEngine",
       "scanengine", "downloading new engine", &AvailableVersions::engine,
       &ProgramState::engineVersionText},
      {"/kestrelon.dat", files::StagedPatternFile, files::PatternFile, "Pattern", "virus pattern",
       "downloading new pattern files", &AvailableVersions::pattern,
       &ProgramState::patternVersionText},
  }};
  return components;
}

std::string VersionLogLine(const LiveComponent& component, const std::string& available,
                           const std::string& installed) {
  std::string name = component.logName;
  // "Pattern" (7 letters) gets three blanks and "Interface" one; a name longer than 10 characters
  // would be cut to 10.
  name.resize(10, ' ');  // "ScanEngine" is the longest
  return "Update " + name + " Version: " + available + " (you have: " + installed + ")";
}

std::string DecisionLogLine(const LiveComponent& component, bool newer) {
  const std::string head = std::string("---> ") + component.logName + " Download: ";
  return newer ? head + "YES - new " + component.newWhat + " available"
               : head + "no - no new " + component.newWhat + " available";
}

}  // namespace kestrelon::live_update
