// Files that the live update writes into the staging folder. Update installs what lies there,
// so each file is made fresh by us: never through a link, never into a file that someone else
// put in its place, every write checked, and removed again unless it was completed.
#ifndef KESTRELON_CONFIG_LIVE_UPDATE_STAGED_FILE_H
#define KESTRELON_CONFIG_LIVE_UPDATE_STAGED_FILE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/posix_file.h"

namespace kestrelon::live_update {

// Makes the staging folder when it is missing. False when it cannot be made or something other
// than a real folder (a file, a link) stands in its place.
[[nodiscard]] bool EnsureStagingFolder(const std::string& folder);

class StagedFile {
 public:
  // Removes a file left at `path` by an earlier road and creates it anew. Nothing when the file
  // cannot be created.
  static std::unique_ptr<StagedFile> Create(std::string path);

  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  // A file that was not committed is removed.
  ~StagedFile();

  // Appends all of `bytes`; false (and the file is then useless) when any of it did not reach
  // the file.
  [[nodiscard]] bool Write(std::string_view bytes);
  // Closes the file and keeps it; false when the close reports a lost write, and the file is
  // then removed.
  [[nodiscard]] bool Commit();
  // Closes and removes the file.
  void Discard();

  int64_t Size() const { return size_; }

 private:
  StagedFile(std::string path, posix::UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}

  std::string path_;
  posix::UniqueFd fd_;
  int64_t size_ = 0;
  bool failed_ = false;
  bool committed_ = false;
};

// Writes `bytes` as a new staged file in one go (Create, Write, Commit).
[[nodiscard]] bool WriteStagedFile(const std::string& path, std::string_view bytes);

}  // namespace kestrelon::live_update

#endif
