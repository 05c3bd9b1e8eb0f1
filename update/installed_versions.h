// Which version of each component is installed, so that a correctly signed but older component
// is never installed over a newer one.
//
// The installed version must come from facts that whoever can only put files into the staging
// folder (or answer the live update's requests) cannot make up:
//   - the pattern file carries its version in its header, behind the "KESTRELONTRZ" signature;
//   - the program and the library do not, so the applier keeps the signature record each was
//     installed with beside it in the program folder (its installed name + ".sig"). A kept
//     record counts only while it is signed by the trusted key, names the component and vouches
//     for the installed file's bytes; otherwise the version counts that this build shipped
//     with, since the applier itself is never replaced by a live update.
// A pattern file without a readable header has no version worth keeping: anything signed may
// replace it.
#ifndef KESTRELON_UPDATE_INSTALLED_VERSIONS_H
#define KESTRELON_UPDATE_INSTALLED_VERSIONS_H

#include <string>

#include "platform/kestrelon_version.h"
#include "staged_components.h"

namespace kestrelon::update {

// The version this build of the program carries (the library's is engine::EngineVersion).
inline constexpr int ShippedProgramVersion = ProgramVersionNumber;

// Where the applier keeps a component's signature record once it is installed.
std::string KeptRecordPath(const std::string& programFolder, const Component& component);

// The installed version of the component in the program folder (given with its trailing "/").
int InstalledVersion(const std::string& programFolder, const Component& component);

}  // namespace kestrelon::update

#endif
