#include "dir_tree.h"

#include <QEvent>
#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include "dir_tree_icons.h"
#include "folder_names.h"
#include "platform/boundary_guard.h"

namespace kestrelon::ui {
namespace {

// Picture keys by drive-type code; an empty key is a type the tree does not show.
QString DrivePicture(int type) {
  switch (static_cast<DriveType>(type)) {
    case DriveType::Unknown: return QStringLiteral("unknown");
    case DriveType::Removable: return QStringLiteral("remove");
    case DriveType::Fixed: return QStringLiteral("fixed");
    case DriveType::Remote: return QStringLiteral("remote");
    case DriveType::CdRom: return QStringLiteral("cd");
    case DriveType::RamDisk: return QStringLiteral("ram");
    case DriveType::NoRoot: break;
  }
  return {};
}

QByteArray WithSlash(const QByteArray& folder) {
  return folder.endsWith('/') ? folder : folder + '/';
}

void SetPictures(QTreeWidgetItem* node, const QString& picture, const QString& selected) {
  QIcon icon;
  icon.addPixmap(DirTreePicture(picture), QIcon::Normal);
  icon.addPixmap(DirTreePicture(selected), QIcon::Selected);
  node->setIcon(0, icon);
  node->setData(0, DirTree::PictureRole, picture);
  node->setData(0, DirTree::SelectedPictureRole, selected);
}

class RootsOnly : public DriveSource {
 public:
  std::vector<DriveEntry> Drives() override { return {{QStringLiteral("/")}}; }
  std::optional<QString> VolumeLabel(const QString& root) override {
    return StorageDriveSource([] { return std::vector<QString>{}; }).VolumeLabel(root);
  }
};

}  // namespace

void DirTreeView::keyPressEvent(QKeyEvent* event) {
  QTreeWidgetItem* before = SelectedNode();
  QTreeWidget::keyPressEvent(event);
  // Compared, never followed: a handler run by the key may have rebuilt the tree.
  QTreeWidgetItem* after = SelectedNode();
  if (after && after != before) emit SelectedByKeys(after);
}

QTreeWidgetItem* DirTreeView::SelectedNode() const {
  const QList<QTreeWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? nullptr : selected.front();
}

DirTree::DirTree(QWidget* parent, std::shared_ptr<DriveSource> drives)
    : QWidget(parent),
      drives_(drives ? std::move(drives) : std::make_shared<RootsOnly>()),
      tree_(new DirTreeView(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tree_);
  tree_->setHeaderHidden(true);
  tree_->setColumnCount(1);
  tree_->setIconSize(QSize(16, 16));
  tree_->setUniformRowHeights(true);
  tree_->setIndentation(18);
  tree_->setAnimated(false);
  tree_->setExpandsOnDoubleClick(true);
  tree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  tree_->header()->setStretchLastSection(false);
  tree_->installEventFilter(this);
  tree_->viewport()->installEventFilter(this);
  connect(tree_, &QTreeWidget::itemClicked, this,
          GuardedSlot("DirTree::NodeClick", this, &DirTree::NodeClick));
  // What the keys select is clicked as a pointer would, so that Path follows the highlight.
  connect(tree_, &DirTreeView::SelectedByKeys, this,
          GuardedSlot("DirTree::NodeClick", this, &DirTree::NodeClick));
  connect(tree_, &QTreeWidget::itemExpanded, this,
          GuardedSlot("DirTree::NodeOpened", this, &DirTree::NodeOpened));
}

DirTree::~DirTree() = default;

QString DirTree::Path() const { return QFile::decodeName(path_); }

void DirTree::GoList() {
  ++generation_;
  tree_->clear();
  for (const DriveEntry& drive : drives_->Drives()) AddDrive(drive);
}

void DirTree::AddDrive(const DriveEntry& drive) {
  const QString picture = DrivePicture(drive.type);
  if (picture.isEmpty()) return;
  const bool removable = drive.type == static_cast<int>(DriveType::Removable);
  QString text = QLatin1Char('(') + drive.root + QLatin1Char(')');
  if (!removable) {
    // A drive whose label does not answer holds no medium or is gone: leave it out.
    std::optional<QString> label = drives_->VolumeLabel(drive.root);
    if (!label) return;
    text = ProperCase(*label) + QLatin1Char(' ') + text;
  }
  auto* node = new QTreeWidgetItem(tree_, QStringList{text});
  node->setData(0, KeyRole, QStringLiteral("root") + drive.root);
  node->setData(0, FolderRole, WithSlash(QFile::encodeName(drive.root)));
  SetPictures(node, picture, picture);
  // Removable media are read on the first click, never by a rebuild.
  if (!removable) ListFolders(node);
}

void DirTree::ListFolders(QTreeWidgetItem* parent) {
  const QByteArray folder = parent->data(0, FolderRole).toByteArray();
  for (const Subfolder& sub : ListSubfolders(folder)) {
    auto* node = new QTreeWidgetItem(parent, QStringList{sub.shown});
    // Paths come from the names on disk: the shown names are proper-cased, and this file
    // system tells case apart.
    node->setData(0, FolderRole, folder + sub.name + '/');
    SetPictures(node, QStringLiteral("folder"), QStringLiteral("open"));
  }
}

void DirTree::NodeClick(QTreeWidgetItem* node) {
  // A folder that listed nothing (empty, or unreadable for now) is read again on each click.
  if (node->childCount() == 0) ListFolders(node);
  path_ = node->data(0, FolderRole).toByteArray();
  emit Click();
}

void DirTree::NodeOpened(QTreeWidgetItem* node) {
  const uint64_t generation = generation_;
  {
    // Reading each child one level ahead lets it show whether it can be opened in turn.
    const QScopedValueRollback visiting(visitingChild_, true);
    for (int i = 0; i < node->childCount(); ++i) {
      NodeClick(node->child(i));
      if (generation != generation_) return;
    }
  }
  NodeClick(node);
  if (generation != generation_) return;
  tree_->setCurrentItem(node);
}

bool DirTree::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tree_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_F5) {
    Guarded("DirTree::GoList", [this] { GoList(); });
    return true;
  }
  // The column is as wide as its widest name, so deep folders scroll sideways instead of being
  // cut short, and never narrower than the view, so a selection spans the whole row.
  if (watched == tree_->viewport() && event->type() == QEvent::Resize) {
    tree_->header()->setMinimumSectionSize(tree_->viewport()->width());
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kestrelon::ui
