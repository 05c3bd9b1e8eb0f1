// The fixed-drive list from mount tables.
#include "app/core/fixed_drives.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/program_state.h"

namespace kestrelon {
namespace {

// Builds one mountinfo line: mount id, parent id 1, the device as major:minor, root "/", the mount
// point, options, one optional field, the "-" separator, then type, source and super options.
std::string Mount(int id, const char* device, const char* path, const char* type,
                  const char* source) {
  return std::to_string(id) + " 1 " + device + " / " + path + " rw,relatime shared:1 - " + type +
         " " + source + " rw\n";
}

// Removable is true only for a device whose "major:minor" is listed in `removable`; the second
// function answers false only for a root listed in `unlisted`, true for every other root.
DriveProbe Probe(std::vector<std::string> removable = {}, std::vector<std::string> unlisted = {}) {
  return {[removable](unsigned major, unsigned minor) {
            const std::string id = std::to_string(major) + ":" + std::to_string(minor);
            return std::find(removable.begin(), removable.end(), id) != removable.end();
          },
          [unlisted](const std::string& root) {
            return std::find(unlisted.begin(), unlisted.end(), root) == unlisted.end();
          }};
}

// Local disks, and the folders downloads land in where each is a tmpfs of its own (one that
// two of them share once); not /run, which is a tmpfs of the system's.
TEST(FixedDrives, LocalDisksAndTemporaryFoldersOnlyRootFirstThenByPath) {
  const std::string table =
      Mount(21, "0:21", "/proc", "proc", "proc") + Mount(22, "8:2", "/home", "ext4", "/dev/sda2") +
      Mount(23, "8:1", "/", "ext4", "/dev/sda1") + Mount(24, "0:5", "/dev", "devtmpfs", "udev") +
      Mount(25, "7:0", "/snap/core", "squashfs", "/dev/loop0") +
      Mount(26, "0:40", "/mnt/share", "nfs4", "server:/export") +
      Mount(27, "8:17", "/media/usb", "vfat", "/dev/sdb1") +
      Mount(28, "259:1", "/data\\040disk", "xfs", "/dev/nvme0n1p1") +
      Mount(29, "0:50", "/tmp", "tmpfs", "tmpfs") +
      Mount(30, "0:51", "/mnt/sshfs", "fuse.sshfs", "/dev/fuse") +
      Mount(31, "8:3", "/boot/efi", "vfat", "/dev/sda3") +
      Mount(32, "8:4", "/locked", "ext4", "/dev/sda4") +
      Mount(33, "0:52", "/dev/shm", "tmpfs", "tmpfs") +
      Mount(34, "0:50", "/var/tmp", "tmpfs", "tmpfs") +
      Mount(35, "0:53", "/run", "tmpfs", "tmpfs") + "garbage line\n";
  // /media/usb is dropped as removable (8:17) and /locked/ by the second probe; "\040" in /data's
  // mount point comes back as a space; /var/tmp shares device 0:50 with /tmp, so only /tmp/ is
  // kept.
  EXPECT_EQ(
      FixedDrivesFromMountInfo(table, Probe({"8:17", "0:52"}, {"/locked/"})),
      (std::vector<std::string>{"/", "/boot/efi/", "/data disk/", "/dev/shm/", "/home/", "/tmp/"}));
}

TEST(FixedDrives, NoQualifyingDriveLeavesTheRootAloneAndTheListStopsAt26) {
  // An overlay root is no local disk, yet "/" still heads the list.
  EXPECT_EQ(FixedDrivesFromMountInfo(Mount(1, "0:30", "/", "overlay", "overlay"), Probe()),
            std::vector<std::string>{"/"});
  // An empty table gives the same one-entry list.
  EXPECT_EQ(FixedDrivesFromMountInfo("", Probe()), std::vector<std::string>{"/"});
  std::string table;
  // Mount points /d10 to /d39 all have two digits, so sorting by path keeps the order in which
  // they were made.
  for (int i = 0; i < 30; ++i)
    table += Mount(i, ("8:" + std::to_string(i)).c_str(), ("/d" + std::to_string(10 + i)).c_str(),
                   "ext4", "/dev/sdx");
  // Thirty qualifying mounts are cut to the first 26.
  EXPECT_EQ(FixedDrivesFromMountInfo(table, Probe()).size(), 26u);
  EXPECT_EQ(FixedDrivesFromMountInfo(table + table, Probe())[0], "/d10/");  // no doubles
}

TEST(FixedDrives, TheSystemListIsNeverEmpty) {
  ListFixedDrives();
  ASSERT_FALSE(State().fixedDrives.roots.empty());
  // Every listed root ends in "/".
  for (const auto& root : State().fixedDrives.roots) EXPECT_EQ(root.back(), '/');
}

}  // namespace
}  // namespace kestrelon
