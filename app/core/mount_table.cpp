/*
 * Turns the text of /proc/self/mountinfo into Mount records and sorts them by file-system type.
 * ReadMountTable reads the file and hands its text to ParseMountInfo, which keeps each line that
 * ParseMountLine accepts. The classifiers look only at a Mount's type and source. MountOfDevice
 * matches a stat device number against the listed major:minor pairs.
 */
#include "mount_table.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <sstream>

#include "file_bytes.h"

namespace kestrelon {
namespace {

// Types are matched whole, so sshfs is the only FUSE type counted as network; any other fuse.*
// type falls to IsLocalFileSystem's /dev/ source test.
constexpr std::array<std::string_view, 10> NetworkFileSystems = {
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "ceph", "glusterfs", "afs", "fuse.sshfs"};

// Mount paths escape blanks, tabs, line breaks and backslashes as three octal digits.
std::string UnescapeMountPath(std::string_view field) {
  std::string path;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // The bound keeps all three digits inside the field; a backslash without three octal digits
    // after it is copied as it stands. Example: "\040" gives 4*8+0 = 32, a blank.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const auto d = field.substr(i + 1, 3);
      if (std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        path += static_cast<char>((d[0] - '0') * 64 + (d[1] - '0') * 8 + (d[2] - '0'));
        i += 3;
        continue;
      }
    }
    path += field[i];
  }
  return path;
}

// The lone "-" is searched for because optional fields before it vary in number; at least the type
// and source must follow it. Example: "36 35 98:0 /a /b rw - ext3 /dev/root rw" gives 98, 0, /b,
// ext3, /dev/root.
bool ParseMountLine(const std::string& line, Mount& mount) {
  std::istringstream in(line);
  std::vector<std::string> fields{std::istream_iterator<std::string>(in),
                                  std::istream_iterator<std::string>()};
  const auto dash = std::find(fields.begin(), fields.end(), "-");
  if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 3) return false;
  const std::string& device = fields[2];
  const auto colon = device.find(':');
  if (colon == std::string::npos) return false;
  // stoul throws on a missing or non-numeric part, and that drops only this line.
  try {
    mount.major = static_cast<unsigned>(std::stoul(device.substr(0, colon)));
    mount.minor = static_cast<unsigned>(std::stoul(device.substr(colon + 1)));
  } catch (...) {
    return false;
  }
  mount.path = UnescapeMountPath(fields[4]);
  mount.type = *(dash + 1);
  mount.source = UnescapeMountPath(*(dash + 2));
  return true;
}

}  // namespace

std::vector<Mount> ParseMountInfo(std::string_view mountInfo) {
  std::vector<Mount> mounts;
  std::istringstream lines{std::string(mountInfo)};
  for (std::string line; std::getline(lines, line);) {
    Mount mount;
    if (ParseMountLine(line, mount)) mounts.push_back(std::move(mount));
  }
  return mounts;
}

std::vector<Mount> ReadMountTable() {
  return ParseMountInfo(ReadWholeFile(MountInfoPath).value_or(""));
}

bool IsNetworkFileSystem(std::string_view type) {
  return std::find(NetworkFileSystems.begin(), NetworkFileSystems.end(), type) !=
         NetworkFileSystems.end();
}

// tmpfs is accepted first because its source is no /dev path.
bool IsLocalFileSystem(const Mount& mount) {
  if (mount.type == "tmpfs") return true;
  // A block device's file system names its device; fuseblk (a local disk through FUSE) does too.
  return mount.source.starts_with("/dev/") && !IsNetworkFileSystem(mount.type) &&
         mount.type != "devtmpfs";
}

std::string WhyMountIsNotWalked(const Mount& mount) {
  if (IsNetworkFileSystem(mount.type)) return "a network file system (" + mount.type + ")";
  return "a " + mount.type + " file system, not a local disk";
}

// The first listed mount with that number wins.
std::optional<Mount> MountOfDevice(const std::vector<Mount>& mounts, dev_t device) {
  const auto found = std::find_if(mounts.begin(), mounts.end(), [&](const Mount& mount) {
    return makedev(mount.major, mount.minor) == device;
  });
  if (found == mounts.end()) return std::nullopt;
  return *found;
}

}  // namespace kestrelon
