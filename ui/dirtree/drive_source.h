// Where the folder tree gets its drives from. The tree itself knows nothing of mounts: a host
// hands it a DriveSource (the program passes its fixed-drive list), tests hand it a fake.
#ifndef KESTRELON_UI_DIRTREE_DRIVE_SOURCE_H
#define KESTRELON_UI_DIRTREE_DRIVE_SOURCE_H

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace kestrelon::ui {

// The answers of the drive-type query, by their codes.
enum class DriveType : int {
  Unknown = 0,
  NoRoot = 1,
  Removable = 2,
  Fixed = 3,
  Remote = 4,
  CdRom = 5,
  RamDisk = 6,
};

struct DriveEntry {
  QString root;                                   // the drive's root folder, an absolute path
  int type = static_cast<int>(DriveType::Fixed);  // a drive-type code; unknown codes are left out
};

class DriveSource {
 public:
  virtual ~DriveSource() = default;
  // The drives in the order the tree shows them.
  virtual std::vector<DriveEntry> Drives() = 0;
  // The volume label of a drive, empty when it has none; nullopt when it cannot be read (no
  // medium, no answer), which leaves the drive out of the tree.
  virtual std::optional<QString> VolumeLabel(const QString& root) = 0;
};

// Fixed drives from a list of root folders; labels read through QStorageInfo.
class StorageDriveSource : public DriveSource {
 public:
  explicit StorageDriveSource(std::function<std::vector<QString>()> roots);
  std::vector<DriveEntry> Drives() override;
  std::optional<QString> VolumeLabel(const QString& root) override;

 private:
  std::function<std::vector<QString>()> roots_;
};

}  // namespace kestrelon::ui

#endif
