// The fixed-drive list: the mounted local block-device file systems that an all-drives scan
// walks, "/" first, and /tmp, /var/tmp and /dev/shm where each is a tmpfs of its own.
#ifndef KESTRELON_APP_CORE_FIXED_DRIVES_H
#define KESTRELON_APP_CORE_FIXED_DRIVES_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelon {

// Rebuilds State().fixedDrives from the mounts of this process.
void ListFixedDrives();

struct DriveProbe {
  // Whether the block device major:minor is removable.
  std::function<bool(unsigned major, unsigned minor)> isRemovable;
  // Whether the root folder can be listed.
  std::function<bool(const std::string& root)> canList;
};

// The drive roots that a mountinfo text (the format of /proc/self/mountinfo) describes: the
// device lies under /dev and is no loop device, it is not removable, the file system is
// neither pseudo nor network, the root can be listed; and /tmp, /var/tmp and /dev/shm where
// each is a tmpfs (one that two of them share is listed once). "/" first, then by mount path,
// at most 26; when none qualifies, "/" alone.
std::vector<std::string> FixedDrivesFromMountInfo(std::string_view mountInfo,
                                                  const DriveProbe& probe);

// The probe that asks sysfs and the file system.
DriveProbe SystemDriveProbe();

}  // namespace kestrelon

#endif
