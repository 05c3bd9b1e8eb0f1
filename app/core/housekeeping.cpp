#include "housekeeping.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "name_lookup.h"
#include "program_files.h"

namespace kestrelon {

namespace {

namespace fs = std::filesystem;

// "Clear the attributes" of our own file: make it writable by its owner, without following a link.
void MakeOwnerWritable(const fs::path& file, std::error_code& error) {
  const auto status = fs::symlink_status(file, error);
  if (error || status.type() != fs::file_type::regular) return;
  if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) {
    fs::permissions(file, fs::perms::owner_write,
                    fs::perm_options::add | fs::perm_options::nofollow, error);
  }
}

// Absent counts as done; a file that is there but cannot be looked at counts as a failure.
bool RemoveIfPresent(const fs::path& file) {
  struct stat info {};
  if (lstat(file.c_str(), &info) != 0) return errno == ENOENT;
  std::error_code error;
  MakeOwnerWritable(file, error);
  if (error) return false;
  return fs::remove(file, error) && !error;
}

bool QuarantineFolderReady(const fs::path& folder) {
  std::error_code error;
  if (fs::is_directory(fs::symlink_status(folder / files::QuarantineFolder, error))) {
    return RemoveIfPresent(folder / files::QuarantineFolder / files::UnpackFile);
  }
  if (!fs::create_directory(folder / files::QuarantineFolder, error) || error) return false;
  fs::permissions(folder / files::QuarantineFolder, fs::perms::owner_all, fs::perm_options::replace,
                  error);
  return !error;
}

bool ReportsFolderReady(const fs::path& folder) {
  std::error_code error;
  if (fs::is_directory(fs::symlink_status(folder / files::ReportsFolder, error))) return true;
  return fs::create_directory(folder / files::ReportsFolder, error) && !error;
}

// Every spelling of a staged name goes: Update takes a component whatever its case, so a
// leftover in another case would be installed by a later run.
bool StagedNameCleared(const fs::path& staging, const std::string& name) {
  for (const std::string& path : EntriesNamedAlike(staging, name)) {
    if (!RemoveIfPresent(path)) return false;
  }
  return true;
}

bool StagingFolderCleared(const fs::path& folder) {
  const fs::path staging = folder / files::StagingFolder;
  for (const char* staged : files::StagedFiles) {
    if (!StagedNameCleared(staging, staged)) return false;
    if (!StagedNameCleared(staging, std::string(staged) + files::SignatureRecordSuffix))
      return false;
  }
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(staging, error))) return true;
  return fs::remove(staging, error) && !error;
}

}  // namespace

void FolderHousekeeping(const std::string& programFolder) {
  const fs::path folder(programFolder);
  QuarantineFolderReady(folder) && ReportsFolderReady(folder) && StagingFolderCleared(folder);
}

}  // namespace kestrelon
