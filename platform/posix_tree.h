// Folders reached by descriptor: opening one below another without following a link, removing
// a whole tree without following one, and reaching a file whose path is too long to open.
// These hold at any depth, where a path built from the names would pass PATH_MAX.
#ifndef KESTRELON_PLATFORM_POSIX_TREE_H
#define KESTRELON_PLATFORM_POSIX_TREE_H

#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "posix_file.h"

namespace kestrelon::posix {

// The folder `name` inside the folder open as dirFd (AT_FDCWD: the current folder), opened to
// be read; invalid when it is no folder, a link (errno ELOOP or ENOTDIR) or cannot be opened.
UniqueFd OpenFolderAt(int dirFd, const char* name);

// The names in the folder open as folderFd, "." and ".." left out, in the order the file
// system gives them; nullopt when it cannot be read. The descriptor's own position is kept.
std::optional<std::vector<std::string>> FolderNames(int folderFd);

// The next entries of the folder open as folderFd, as getdents64(2) puts them into `buffer`:
// the bytes filled, 0 at the end, -1 with errno. A signal never cuts the listing short.
ssize_t ReadFolderEntries(int folderFd, void* buffer, std::size_t size);

// Whether two statuses describe one file (device and inode).
bool SameFile(const struct stat& a, const struct stat& b);

// A file as it stood at one moment: which file it is (device and inode) and its size and time of
// last change. Another file renamed into its place, and the same file written over in place or
// grown, have another stamp; reading it leaves the stamp as it is.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec changed {};
  bool operator==(const FileStamp& other) const;
};
FileStamp StampOf(const struct stat& status);

// Removes `name` inside the folder open as dirFd: a file or a link goes itself, a folder goes
// with everything below it. No link is ever followed. True when nothing of it is left (also
// when it was never there); false when something could not be removed, which then stays.
[[nodiscard]] bool RemoveTreeAt(int dirFd, const char* name);

// Renames `from` to `to`, both in the folder open as dirFd, never replacing what stands under
// `to` (a file, a link or a folder: errno EEXIST then). A file system that cannot rename so
// gets a hard link and the removal of `from` instead.
[[nodiscard]] bool RenameWithoutReplacing(int dirFd, const char* from, const char* to);

// A path the kernel can open whatever its length. A path shorter than PATH_MAX is used as it
// is, in place: the path given must outlive the object (a temporary is kept by it). A longer
// one is reached by opening its folders one by one (links not followed) and stands as
// "/proc/self/fd/N/<name>" for as long as the object lives. Empty when its folders cannot be
// reached.
class ReachablePath {
 public:
  explicit ReachablePath(const std::string& path) { Reach(path); }
  explicit ReachablePath(std::string&& path) : kept_(std::move(path)) { Reach(kept_); }
  ReachablePath(const ReachablePath&) = delete;
  ReachablePath& operator=(const ReachablePath&) = delete;
  const char* c_str() const { return path_; }

 private:
  void Reach(const std::string& path);

  std::string kept_;
  UniqueFd folder_;
  std::string throughFolder_;
  const char* path_ = "";
};

}  // namespace kestrelon::posix

#endif
