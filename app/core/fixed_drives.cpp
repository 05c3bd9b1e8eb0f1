#include "fixed_drives.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <utility>

#include "file_bytes.h"
#include "folder_listing.h"
#include "mount_table.h"
#include "platform/program_folder.h"
#include "program_state.h"

namespace kestrelon {
namespace {

// Pseudo and read-only image file systems (network ones are the mount table's to name); fuseblk
// (a local disk through FUSE) stays.
constexpr std::array<std::string_view, 10> ExcludedFileSystems = {
    "autofs",  "tmpfs",    "devtmpfs", "proc", "sysfs",
    "overlay", "squashfs", "iso9660",  "udf",  "ramfs"};

// The folders where downloads and dropped files land: a drive of their own where each is a
// memory file system of its own.
constexpr std::array<std::string_view, 3> MemoryDriveFolders = {"/tmp", "/var/tmp", "/dev/shm"};

bool IsMemoryDrive(const Mount& mount) {
  return mount.type == "tmpfs" && std::find(MemoryDriveFolders.begin(), MemoryDriveFolders.end(),
                                            mount.path) != MemoryDriveFolders.end();
}

bool IsExcludedFileSystem(std::string_view type) {
  if (type.starts_with("fuse.") || IsNetworkFileSystem(type)) return true;  // fuse: sshfs's kind
  return std::find(ExcludedFileSystems.begin(), ExcludedFileSystems.end(), type) !=
         ExcludedFileSystems.end();
}

std::optional<bool> RemovableFlag(const std::string& file) {
  std::ifstream in(file);
  std::string value;
  if (!(in >> value)) return std::nullopt;
  return value != "0";
}

}  // namespace

std::vector<std::string> FixedDrivesFromMountInfo(std::string_view mountInfo,
                                                  const DriveProbe& probe) {
  std::vector<std::string> roots;
  std::vector<std::pair<unsigned, unsigned>> memoryDrives;  // one memory file system, one drive
  for (const Mount& mount : ParseMountInfo(mountInfo)) {
    if (mount.path.empty() || mount.path.front() != '/') continue;
    if (IsMemoryDrive(mount)) {
      const std::pair device{mount.major, mount.minor};
      if (std::find(memoryDrives.begin(), memoryDrives.end(), device) != memoryDrives.end())
        continue;
      memoryDrives.push_back(device);
    } else {
      if (!mount.source.starts_with("/dev/") || mount.source.starts_with("/dev/loop")) continue;
      if (IsExcludedFileSystem(mount.type)) continue;
      if (probe.isRemovable(mount.major, mount.minor)) continue;
    }
    const std::string root = AddBackslash(mount.path);
    if (std::find(roots.begin(), roots.end(), root) != roots.end()) continue;
    if (!probe.canList(root)) continue;
    roots.push_back(root);
  }
  std::sort(roots.begin(), roots.end(), [](const std::string& a, const std::string& b) {
    if (a == "/" || b == "/") return a == "/" && b != "/";
    return a < b;
  });
  if (roots.size() > MaxFixedDrives) roots.resize(MaxFixedDrives);
  if (roots.empty()) roots.push_back("/");
  return roots;
}

DriveProbe SystemDriveProbe() {
  return {[](unsigned major, unsigned minor) {
            const std::string device =
                "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
            // A partition has no flag of its own: its disk's counts. No flag at all: fixed.
            if (const auto own = RemovableFlag(device + "/removable")) return *own;
            if (const auto disk = RemovableFlag(device + "/../removable")) return *disk;
            return false;
          },
          CanListFolder};
}

void ListFixedDrives() {
  const auto text = ReadWholeFile(MountInfoPath);
  State().fixedDrives.roots = FixedDrivesFromMountInfo(text.value_or(""), SystemDriveProbe());
}

}  // namespace kestrelon
