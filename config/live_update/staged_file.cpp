/*
 * Creates files in the staging folder so that each one is new and made by this process. Create
 * unlinks whatever stands at the path and opens it with O_EXCL and O_NOFOLLOW. Write appends bytes
 * and remembers any failure, and Commit closes the file, keeping it only if every write and the
 * close succeeded. Anything not committed is unlinked by Discard or the destructor.
 */
#include "staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kestrelon::live_update {

bool EnsureStagingFolder(const std::string& folder) {
  // EEXIST is accepted here, and lstat then decides: it does not follow links, so a link or plain
  // file at the path gives false.
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
  struct stat info {};
  return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::unique_ptr<StagedFile> StagedFile::Create(std::string path) {
  // unlink removes a link itself, never what it points to.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return nullptr;
  posix::UniqueFd fd(
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd.valid()) return nullptr;
  return std::unique_ptr<StagedFile>(new StagedFile(std::move(path), std::move(fd)));
}

StagedFile::~StagedFile() {
  if (!committed_) Discard();
}

bool StagedFile::Write(std::string_view bytes) {
  if (!fd_.valid() || failed_) return false;
  if (!posix::WriteAll(fd_.get(), bytes.data(), bytes.size()).ok()) {
    failed_ = true;
    return false;
  }
  size_ += static_cast<int64_t>(bytes.size());
  return true;
}

bool StagedFile::Commit() {
  if (committed_) return true;
  // The close is attempted even after a failed write, so the descriptor is always released before
  // the file is discarded.
  if (!fd_.Close() || failed_) {
    Discard();
    return false;
  }
  committed_ = true;
  return true;
}

void StagedFile::Discard() {
  fd_.Close();
  if (!committed_ && !path_.empty()) unlink(path_.c_str());
  // Clearing the path keeps a second Discard or the destructor from unlinking a file that a later
  // Create made at the same path.
  path_.clear();
}

bool WriteStagedFile(const std::string& path, std::string_view bytes) {
  const auto file = StagedFile::Create(path);
  return file && file->Write(bytes) && file->Commit();
}

}  // namespace kestrelon::live_update
