#include "installer.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "installed_versions.h"
#include "program_files.h"
#include "update_signature.h"

namespace kestrelon::update {
namespace {

namespace fs = std::filesystem;
namespace sig = update_signature;

bool IsPlainFile(const std::string& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

InstallOutcome InstallOne(const std::string& programFolder, const Component& component) {
  const std::string staging = StagingFolderOf(programFolder);
  const auto staged = StagedFile(staging, component);
  if (!staged) return InstallOutcome::NotStaged;
  const auto record = StagedRecord(staging, component);
  // A link could point the verified name at bytes that change after the check.
  if (!record || !IsPlainFile(*staged)) return InstallOutcome::Rejected;
  const std::string key = programFolder + files::TrustedUpdateKey;
  sig::SignatureRecord signedFor;
  if (sig::VerifyComponent(*staged, *record, component.installedName, key, std::nullopt,
                           &signedFor) != sig::Verdict::Verified) {
    return InstallOutcome::Rejected;
  }
  // Signed is not enough: an older component, signed in its day, would undo a newer one.
  if (signedFor.version < InstalledVersion(programFolder, component)) return InstallOutcome::Older;
  // Downloads arrive without execute permission; the program must be startable afterwards.
  if (component.executable && ::chmod(staged->c_str(), 0755) != 0) {
    return InstallOutcome::ReplaceFailed;
  }
  const std::string installed = programFolder + component.installedName;
  if (std::rename(staged->c_str(), installed.c_str()) != 0) return InstallOutcome::ReplaceFailed;
  // The record goes with the component: it is how the next update knows what is installed. Should
  // it not get there, the version the build shipped with stands in (a safe fallback).
  if (std::rename(record->c_str(), KeptRecordPath(programFolder, component).c_str()) != 0) {
    std::error_code ignored;
    fs::remove(*record, ignored);
  }
  return InstallOutcome::Installed;
}

}  // namespace

std::string StagingFolderOf(const std::string& programFolder) {
  return programFolder + files::StagingFolder;
}

InstallReport InstallStagedComponents(const std::string& programFolder) {
  InstallReport report{};
  for (std::size_t i = 0; i < ComponentCount; ++i) {
    report[i] = InstallOne(programFolder, Components()[i]);
  }
  return report;
}

bool RemoveStagingFolder(const std::string& programFolder) {
  std::error_code error;
  // remove() takes only an empty folder: rejected components stay for the program's start-up.
  return fs::remove(StagingFolderOf(programFolder), error) && !error;
}

}  // namespace kestrelon::update
