#include "fixed_drives.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "file_bytes.h"
#include "folder_listing.h"
#include "platform/program_folder.h"
#include "program_state.h"

namespace kestrelon {
namespace {

// Network, pseudo and read-only image file systems; fuseblk (a local disk through FUSE) stays.
constexpr std::array<std::string_view, 19> ExcludedFileSystems = {
    "nfs",       "nfs4",     "cifs",    "smb3",  "smbfs",    "9p",   "ceph",
    "glusterfs", "afs",      "autofs",  "tmpfs", "devtmpfs", "proc", "sysfs",
    "overlay",   "squashfs", "iso9660", "udf",   "ramfs"};

bool IsExcludedFileSystem(std::string_view type) {
  if (type.starts_with("fuse.")) return true;  // sshfs and its kind
  return std::find(ExcludedFileSystems.begin(), ExcludedFileSystems.end(), type) !=
         ExcludedFileSystems.end();
}

// Mount paths escape blanks, tabs, line breaks and backslashes as three octal digits.
std::string UnescapeMountPath(std::string_view field) {
  std::string path;
  for (std::size_t i = 0; i < field.size(); ++i) {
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

struct Mount {
  unsigned major = 0;
  unsigned minor = 0;
  std::string path;
  std::string type;
  std::string source;
};

bool ParseMountLine(const std::string& line, Mount& mount) {
  std::istringstream in(line);
  std::vector<std::string> fields{std::istream_iterator<std::string>(in),
                                  std::istream_iterator<std::string>()};
  const auto dash = std::find(fields.begin(), fields.end(), "-");
  if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 3) return false;
  const std::string& device = fields[2];
  const auto colon = device.find(':');
  if (colon == std::string::npos) return false;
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
  std::istringstream lines{std::string(mountInfo)};
  for (std::string line; std::getline(lines, line);) {
    Mount mount;
    if (!ParseMountLine(line, mount)) continue;
    if (!mount.source.starts_with("/dev/") || mount.source.starts_with("/dev/loop")) continue;
    if (mount.path.empty() || mount.path.front() != '/') continue;
    if (IsExcludedFileSystem(mount.type)) continue;
    if (probe.isRemovable(mount.major, mount.minor)) continue;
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
  const auto text = ReadWholeFile("/proc/self/mountinfo");
  State().fixedDrives.roots = FixedDrivesFromMountInfo(text.value_or(""), SystemDriveProbe());
}

}  // namespace kestrelon
