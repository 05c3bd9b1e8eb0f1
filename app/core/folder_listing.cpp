#include "folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "posix_tree.h"

namespace kestrelon {
namespace {

EntryKind KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::Folder;
  if (S_ISREG(mode)) return EntryKind::RegularFile;
  return EntryKind::Other;
}

char Folded(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::optional<FolderListing> ReadListing(posix::UniqueFd handle, std::string folder) {
  if (!handle.valid()) return std::nullopt;
  // The directory stream gets a descriptor of its own; ours stays for the size queries.
  const int streamFd = fcntl(handle.get(), F_DUPFD_CLOEXEC, 0);
  DIR* dir = streamFd >= 0 ? fdopendir(streamFd) : nullptr;
  if (!dir) {
    const int error = errno;
    if (streamFd >= 0) close(streamFd);
    errno = error;
    return std::nullopt;
  }
  const int fd = handle.get();
  FolderListing listing;
  listing.folder = std::move(folder);
  while (const dirent* d = readdir(dir)) {
    if (IsDotOrDotDot(d->d_name)) continue;
    FolderEntry entry;
    entry.name = d->d_name;
    if (d->d_type == DT_REG) {
      entry.kind = EntryKind::RegularFile;
    } else if (d->d_type == DT_DIR || d->d_type == DT_UNKNOWN) {
      struct stat st {};
      if (fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      entry.kind = KindOf(st.st_mode);
      entry.identity = {st.st_dev, st.st_ino};
      if (entry.kind == EntryKind::RegularFile) entry.size = static_cast<uint64_t>(st.st_size);
    }
    listing.entries.push_back(std::move(entry));
  }
  closedir(dir);
  listing.handle = std::move(handle);
  return listing;
}

}  // namespace

std::optional<FolderListing> ListFolder(const std::string& folder, LinkPolicy links) {
  // A trailing "/" would make the last component resolve through a link, O_NOFOLLOW or not.
  std::string openPath = folder;
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  if (links == LinkPolicy::Refuse) {
    flags |= O_NOFOLLOW;
    while (openPath.size() > 1 && openPath.back() == '/') openPath.pop_back();
  }
  return ReadListing(posix::UniqueFd(open(openPath.c_str(), flags)), folder);
}

std::optional<FolderListing> ListFolderAt(const FolderListing& parent, const std::string& name,
                                          std::string folder) {
  return ReadListing(posix::OpenFolderAt(parent.handle.get(), name.c_str()), std::move(folder));
}

uint64_t EntrySize(const FolderListing& listing, FolderEntry& entry) {
  if (!entry.size) {
    struct stat st {};
    const int at = listing.handle.valid() ? listing.handle.get() : AT_FDCWD;
    const std::string path = listing.handle.valid() ? entry.name : listing.folder + entry.name;
    entry.size = (fstatat(at, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                     ? static_cast<uint64_t>(st.st_size)
                     : 0;
  }
  return *entry.size;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  if (pattern == "*.*" || pattern == "*") return true;
  std::size_t n = 0, p = 0;
  std::size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Folded(pattern[p]) == Folded(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string CutAtNul(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

bool CanListFolder(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  errno = 0;
  const bool read = readdir(dir) != nullptr || errno == 0;
  closedir(dir);
  return read;
}

}  // namespace kestrelon
