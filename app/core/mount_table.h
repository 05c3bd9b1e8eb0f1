// The mounts of this process as /proc/self/mountinfo lists them, and what kind of file system
// each is: a local disk (a block device), a memory file system (tmpfs), a network one, or one
// the kernel makes up (proc, sysfs, cgroup...). The fixed drives are chosen from it, and the walk
// of a custom folder asks it which mounts below the folder to enter.
#ifndef KESTRELON_APP_CORE_MOUNT_TABLE_H
#define KESTRELON_APP_CORE_MOUNT_TABLE_H

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelon {

inline constexpr char MountInfoPath[] = "/proc/self/mountinfo";

struct Mount {
  unsigned major = 0;
  unsigned minor = 0;
  std::string path;
  std::string type;
  std::string source;
};

// The mounts that a mountinfo text describes, in its order; lines that do not parse are left
// out.
std::vector<Mount> ParseMountInfo(std::string_view mountInfo);

// The mounts of this process; empty when /proc/self/mountinfo cannot be read.
std::vector<Mount> ReadMountTable();

bool IsNetworkFileSystem(std::string_view type);

// Whether the walk of a custom folder enters the mount: a file system on a block device (a USB
// stick, a second disk) or in memory (tmpfs), and no pseudo or network one.
bool IsLocalFileSystem(const Mount& mount);

// What a mount the walk does not enter is, for its warning: "a network file system (nfs4)",
// "a proc file system, not a local disk".
std::string WhyMountIsNotWalked(const Mount& mount);

// The mount whose files have the device number `device`; nullopt when none is listed (a
// subvolume of the file system above it, say).
std::optional<Mount> MountOfDevice(const std::vector<Mount>& mounts, dev_t device);

}  // namespace kestrelon

#endif
