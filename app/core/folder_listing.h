// One read of a folder. A folder is listed once; every scan pattern is then matched against that
// listing in the file system's order.
#ifndef KESTRELON_APP_CORE_FOLDER_LISTING_H
#define KESTRELON_APP_CORE_FOLDER_LISTING_H

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix_file.h"
#include "platform/posix_tree.h"

namespace kestrelon {

enum class EntryKind { Folder, RegularFile, Other };  // Other: links, FIFOs, sockets, devices

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::Other;
  FileIdentity identity;         // folders only
  std::optional<uint64_t> size;  // regular files, read on first use
  // Regular files: the file as OpenEntry opened it for its scan (posix::StampOf).
  std::optional<posix::FileStamp> probed;
  bool gone = false;  // taken away during the scan (quarantine), so later passes skip it
};

struct FolderListing {
  std::string folder;  // with its trailing "/"
  std::vector<FolderEntry> entries;
  // Why the listing broke off before the folder's end (0 when it was read whole): the entries
  // read before stand, the rest of the folder is missing.
  int readError = 0;
  // The folder itself, so that sizes are read without walking the path again; released once
  // the folder's own files are done.
  posix::UniqueFd handle;
};

enum class LinkPolicy { Follow, Refuse };

// Lists a folder; nullopt when it cannot be listed (or, with Refuse, when it is a link), with
// errno saying why. The start folder of a walk may be reached through a link; the folders
// below it may not.
std::optional<FolderListing> ListFolder(const std::string& folder,
                                        LinkPolicy links = LinkPolicy::Refuse);

// Whether the folder's first entry can be read: the test that a drive or folder is ready.
bool CanListFolder(const std::string& folder);

// Lists the folder `name` inside the listed `parent` (whose handle must be open), by its
// descriptor, so that any depth can be listed; never through a link. `folder` is its path with
// the trailing "/", as reports show it.
std::optional<FolderListing> ListFolderAt(const FolderListing& parent, const std::string& name,
                                          std::string folder);

// The size of a regular file entry (0 when it can no longer be read).
uint64_t EntrySize(const FolderListing& listing, FolderEntry& entry);

// Opens a regular file entry to be scanned (never through a link, never waiting on a FIFO): the
// open file, which is what the scan reads from then on. The entry's size and stamp are taken from
// it, which spares EntrySize a look-up by name. Invalid when it cannot be opened, with errno
// saying why: EINVAL when it is no longer a regular file (as posix::OpenRegularFile answers).
posix::UniqueFd OpenEntry(const FolderListing& listing, FolderEntry& entry);

// How a listing reads its folder's entries: getdents64's shape and answers. Tests put one in its
// place that fails part-way; nullptr puts the kernel's back.
using FolderEntriesReader = ssize_t (*)(int folderFd, void* buffer, size_t size);
void OverrideFolderEntriesReader(FolderEntriesReader reader);

// The part of a fixed-length text before its first NUL (the whole text without one).
std::string CutAtNul(std::string_view text);

}  // namespace kestrelon

#endif
