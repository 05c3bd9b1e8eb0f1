#include "folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_tree.h"

namespace kestrelon {
namespace {

EntryKind KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::Folder;
  if (S_ISREG(mode)) return EntryKind::RegularFile;
  return EntryKind::Other;
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

void AddEntry(FolderListing& listing, int folderFd, const dirent64& d) {
  if (IsDotOrDotDot(d.d_name)) return;
  FolderEntry entry;
  entry.name = d.d_name;
  if (d.d_type == DT_REG) {
    entry.kind = EntryKind::RegularFile;
  } else if (d.d_type == DT_DIR || d.d_type == DT_UNKNOWN) {
    struct stat st {};
    if (fstatat(folderFd, d.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    entry.kind = KindOf(st.st_mode);
    entry.identity = {st.st_dev, st.st_ino};
    if (entry.kind == EntryKind::RegularFile) entry.size = static_cast<uint64_t>(st.st_size);
  }
  listing.entries.push_back(std::move(entry));
}

FolderEntriesReader folderEntriesReader = posix::ReadFolderEntries;

// The entries come from the kernel straight into one buffer, read through the folder's own
// descriptor (kept for the size queries): a walk lists every folder, and a directory stream
// would cost each one a second descriptor and a heap buffer.
std::optional<FolderListing> ReadListing(posix::UniqueFd handle, std::string folder) {
  if (!handle.valid()) return std::nullopt;
  FolderListing listing;
  listing.folder = std::move(folder);
  alignas(dirent64) char buffer[32 * 1024];
  for (;;) {
    const ssize_t got = folderEntriesReader(handle.get(), buffer, sizeof buffer);
    if (got < 0) listing.readError = errno;  // what was read stands; the rest is missing
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto& d = *reinterpret_cast<const dirent64*>(buffer + at);
      AddEntry(listing, handle.get(), d);
      at += d.d_reclen;
    }
  }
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

namespace {

// Where an entry is reached: by name from its folder's descriptor, or by its whole path once the
// descriptor is closed.
struct EntryPlace {
  EntryPlace(const FolderListing& listing, const FolderEntry& entry)
      : at(listing.handle.valid() ? listing.handle.get() : AT_FDCWD),
        path(listing.handle.valid() ? std::string() : listing.folder + entry.name),
        name(listing.handle.valid() ? entry.name.c_str() : path.c_str()) {}
  EntryPlace(const EntryPlace&) = delete;
  EntryPlace& operator=(const EntryPlace&) = delete;
  int at;
  std::string path;
  const char* name;
};

uint64_t RegularFileSize(const struct stat& st) {
  return S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace

uint64_t EntrySize(const FolderListing& listing, FolderEntry& entry) {
  if (!entry.size) {
    struct stat st {};
    const EntryPlace place(listing, entry);
    entry.size =
        fstatat(place.at, place.name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? RegularFileSize(st) : 0;
  }
  return *entry.size;
}

posix::UniqueFd OpenEntry(const FolderListing& listing, FolderEntry& entry) {
  const EntryPlace place(listing, entry);
  struct stat st {};
  // Kept non-blocking until it is known to be a regular file: a FIFO must not hang the walk.
  posix::UniqueFd file =
      posix::OpenForReadingAt(place.at, place.name, posix::Links::NoFollow, &st, O_NONBLOCK);
  if (!file.valid()) return file;
  if (!entry.size) entry.size = RegularFileSize(st);
  entry.probed = posix::StampOf(st);
  // Put in the file's place since the listing: it is no file to scan.
  if (!S_ISREG(st.st_mode)) {
    file.Close();
    errno = EINVAL;
  }
  return file;
}

void OverrideFolderEntriesReader(FolderEntriesReader reader) {
  folderEntriesReader = reader != nullptr ? reader : posix::ReadFolderEntries;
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
