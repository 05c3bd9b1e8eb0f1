// The name by which this process reaches a file it holds open: "/proc/self/fd/N". Opening the
// name opens that very file, not whatever its path names by then, and a name below a folder's
// ("/proc/self/fd/N/x") is looked up in that very folder, even after the folder was renamed or
// a link was put in its place. The library's exports take paths; these are the paths by which
// the program hands it the file its walk opened and checked, and the folder it is to write
// into.
#ifndef KESTRELON_PLATFORM_OPEN_FILE_NAME_H
#define KESTRELON_PLATFORM_OPEN_FILE_NAME_H

#include <optional>
#include <string>
#include <string_view>

namespace kestrelon::posix {

// The name of the file open as fd.
std::string OpenFileName(int fd);

// The name of `name` (a bare name) inside the folder open as folderFd.
std::string OpenFileName(int folderFd, std::string_view name);

// The name of the folder open as folderFd as a folder to open (it ends in "/.", so that an open
// that follows no link still reaches it).
std::string OpenFolderName(int folderFd);

// The descriptor that `path` names when it is exactly the name of an open file as OpenFileName
// makes it; nullopt for any other path (also for a name below a folder's).
std::optional<int> DescriptorOfOpenFileName(std::string_view path);

}  // namespace kestrelon::posix

#endif
