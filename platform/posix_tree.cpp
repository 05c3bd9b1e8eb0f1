#include "posix_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kestrelon::posix {
namespace {

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Removes what the folder holds except its subfolders; the first subfolder met is handed back
// in `subfolder`. False when an entry could not be removed or the folder not read.
bool RemoveFilesOf(int folderFd, std::optional<std::string>& subfolder) {
  const auto names = FolderNames(folderFd);
  if (!names) return false;
  bool removedAll = true;
  for (const std::string& name : *names) {
    struct stat info {};
    if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
    if (S_ISDIR(info.st_mode)) {
      if (!subfolder) subfolder = name;
    } else if (::unlinkat(folderFd, name.c_str(), 0) != 0 && errno != ENOENT) {
      removedAll = false;
    }
  }
  return removedAll;
}

}  // namespace

std::optional<std::vector<std::string>> FolderNames(int folderFd) {
  // The stream reads through a descriptor of its own, so the caller's keeps its position.
  const int streamFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = streamFd >= 0 ? ::fdopendir(streamFd) : nullptr;
  if (dir == nullptr) {
    if (streamFd >= 0) ::close(streamFd);
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsDotOrDotDot(entry->d_name)) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

ssize_t ReadFolderEntries(int folderFd, void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::getdents64(folderFd, buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

UniqueFd OpenFolderAt(int dirFd, const char* name) {
  return UniqueFd(::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool FileStamp::operator==(const FileStamp& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

FileStamp StampOf(const struct stat& status) {
  return {status.st_dev, status.st_ino, status.st_size, status.st_ctim};
}

bool RemoveTreeAt(int dirFd, const char* name) {
  UniqueFd current = OpenFolderAt(dirFd, name);
  if (!current.valid()) {
    if (errno == ENOENT) return true;
    if (errno != ENOTDIR && errno != ELOOP) return false;
    return ::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
  }
  // The folders from the top one down to the one in hand. Only the one in hand stays open, so
  // any depth takes two descriptors; the way back up goes through "..", checked to lead to the
  // folder that was left.
  struct Level {
    std::string name;
    struct stat identity;
  };
  std::vector<Level> levels;
  struct stat top {};
  if (::fstat(current.get(), &top) != 0) return false;
  levels.push_back({name, top});
  for (;;) {
    std::optional<std::string> subfolder;
    const bool emptied = RemoveFilesOf(current.get(), subfolder);
    if (subfolder) {
      UniqueFd child = OpenFolderAt(current.get(), subfolder->c_str());
      struct stat identity {};
      if (!child.valid() || ::fstat(child.get(), &identity) != 0) return false;
      levels.push_back({*subfolder, identity});
      current = std::move(child);
      continue;
    }
    if (!emptied) return false;
    const Level done = levels.back();
    levels.pop_back();
    if (levels.empty()) {
      current.Close();
      return ::unlinkat(dirFd, done.name.c_str(), AT_REMOVEDIR) == 0;
    }
    UniqueFd up(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat identity {};
    if (!up.valid() || ::fstat(up.get(), &identity) != 0 ||
        !SameFile(identity, levels.back().identity))
      return false;  // the tree was moved while it was removed: stop where it stands
    current = std::move(up);
    if (::unlinkat(current.get(), done.name.c_str(), AT_REMOVEDIR) != 0) return false;
  }
}

bool RenameWithoutReplacing(int dirFd, const char* from, const char* to) {
  if (::renameat2(dirFd, from, dirFd, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::linkat(dirFd, from, dirFd, to, 0) != 0) return false;
  ::unlinkat(dirFd, from, 0);
  return true;
}

void ReachablePath::Reach(const std::string& path) {
  // Every file of a scan passes through here, several times: a short path is not copied.
  if (path.size() < PATH_MAX) {
    path_ = path.c_str();
    return;
  }
  const auto slash = path.rfind('/');
  if (slash == std::string::npos || path.front() != '/') return;
  UniqueFd folder(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::size_t start = 1;
  while (folder.valid() && start < slash) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos || end > slash) end = slash;
    const std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") folder = OpenFolderAt(folder.get(), part.c_str());
    start = end + 1;
  }
  if (!folder.valid()) return;
  folder_ = std::move(folder);
  throughFolder_ = "/proc/self/fd/" + std::to_string(folder_.get()) + path.substr(slash);
  path_ = throughFolder_.c_str();
}

}  // namespace kestrelon::posix
