#include "drive_source.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <utility>

namespace kestrelon::ui {

StorageDriveSource::StorageDriveSource(std::function<std::vector<QString>()> roots)
    : roots_(std::move(roots)) {}

std::vector<DriveEntry> StorageDriveSource::Drives() {
  std::vector<DriveEntry> drives;
  for (const QString& root : roots_()) drives.push_back({root, static_cast<int>(DriveType::Fixed)});
  return drives;
}

std::optional<QString> StorageDriveSource::VolumeLabel(const QString& root) {
  // QStorageInfo climbs to the enclosing mount for a missing path, so ask for the folder first.
  if (!QFileInfo(root).isDir()) return std::nullopt;
  QStorageInfo storage(root);
  if (!storage.isValid() || !storage.isReady()) return std::nullopt;
  return storage.name();
}

}  // namespace kestrelon::ui
