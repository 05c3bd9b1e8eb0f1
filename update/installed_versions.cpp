/*
 * Works out a component's installed version. The pattern file's comes from its own header; for the
 * others it comes from a kept signature record that still verifies against the installed bytes.
 * When no such record does, it falls back to the version this build shipped with.
 */
#include "installed_versions.h"

#include <string_view>

#include "Engine/core/engine_api.h"
#include "Engine/core/pattern_file_format.h"
#include "platform/posix_file.h"
#include "platform/program_files.h"
#include "platform/update_signature.h"

namespace kestrelon::update {
namespace {

namespace sig = update_signature;

bool IsPatternFile(const Component& component) {
  return std::string_view(component.installedName) == files::PatternFile;
}

// The version in a pattern file's header; 0 when it has none (missing, short, not a pattern
// file, or no regular file at all).
int PatternFileVersion(const std::string& path) {
  // At most the header is read, and no link is followed; a short read or a wrong signature gives
  // 0.
  const auto head =
      posix::ReadRegularFile(path.c_str(), posix::Links::NoFollow, engine::PatternHeaderSize);
  if (!head || head->size() < engine::PatternHeaderSize) return 0;
  if (head->compare(0, engine::PatternSignatureSize, engine::PatternFileSignature) != 0) return 0;
  // The version is a little-endian 16-bit value directly after the signature.
  return engine::ReadLe16(reinterpret_cast<const uint8_t*>(head->data()) +
                          engine::PatternSignatureSize);
}

int ShippedVersion(const Component& component) {
  if (std::string_view(component.installedName) == files::EngineLibrary)
    return engine::EngineVersion;
  return ShippedProgramVersion;
}

}  // namespace

std::string KeptRecordPath(const std::string& programFolder, const Component& component) {
  return programFolder + component.installedName + sig::RecordSuffix;
}

int InstalledVersion(const std::string& programFolder, const Component& component) {
  const std::string installed = programFolder + component.installedName;
  if (IsPatternFile(component)) return PatternFileVersion(installed);
  sig::SignatureRecord kept;
  // The record's version is used only on a Verified verdict; any other verdict falls through to
  // the shipped version.
  if (sig::VerifyComponent(installed, KeptRecordPath(programFolder, component),
                           component.installedName, programFolder + files::TrustedUpdateKey,
                           std::nullopt, &kept) == sig::Verdict::Verified)
    return kept.version;
  return ShippedVersion(component);
}

}  // namespace kestrelon::update
