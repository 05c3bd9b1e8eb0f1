// DirTree: a drive and folder picker. Drives on the top level, their folders below, read one
// level ahead of what the user has opened so that a node shows whether it can be opened without
// a whole disk being read. The chosen place is reported through Path and the Click signal.
#ifndef KESTRELON_UI_DIRTREE_DIR_TREE_H
#define KESTRELON_UI_DIRTREE_DIR_TREE_H

#include <QString>
#include <QTreeWidget>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "drive_source.h"

namespace kestrelon::ui {

// The tree view inside DirTree. A selection made with the keys (arrows, Home, End, pages,
// typing a name) is reported as SelectedByKeys; the pointer reports its clicks itself.
class DirTreeView : public QTreeWidget {
  Q_OBJECT

 public:
  using QTreeWidget::QTreeWidget;

 signals:
  void SelectedByKeys(QTreeWidgetItem* node);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QTreeWidgetItem* SelectedNode() const;
};

class DirTree : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString Path READ Path)

 public:
  // The type name under which a host stores the control.
  static constexpr char TypeName[] = "KES.DirTree";

  // Item data the tree keeps per node, for hosts and tests that look below the surface.
  enum NodeRole : int {
    KeyRole = Qt::UserRole + 1,  // "root" and the drive's root folder on drives, empty on folders
    PictureRole,                 // picture key
    SelectedPictureRole,         // picture key while selected
    FolderRole,                  // the node's folder on disk as bytes, ending with "/"
  };

  // Without a source the tree shows "/" as its one drive.
  explicit DirTree(QWidget* parent = nullptr, std::shared_ptr<DriveSource> drives = nullptr);
  ~DirTree() override;

  // Rebuilds the tree from the drives, as F5 in the tree does.
  Q_INVOKABLE void GoList();

  // The folder of the node last clicked, ending with "/"; empty until the first click. Path is
  // for showing; PathBytes names the folder on disk, also when a name in it is not UTF-8.
  QString Path() const;
  QByteArray PathBytes() const { return path_; }

  QTreeWidget* Tree() const { return tree_; }

  // True while the Click being raised comes from the opening of a node visiting one of its
  // children to read it one level ahead: the user chose no such folder, so a host tests and
  // reports only the nodes the user clicked, selected with the keys or opened.
  bool VisitingChild() const { return visitingChild_; }

 signals:
  // Path has been set anew: after every node click or selection with the keys, and once per
  // child and once for the node itself when a node is opened.
  void Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AddDrive(const DriveEntry& drive);
  void ListFolders(QTreeWidgetItem* parent);
  void NodeClick(QTreeWidgetItem* node);
  void NodeOpened(QTreeWidgetItem* node);

  std::shared_ptr<DriveSource> drives_;
  DirTreeView* tree_;
  QByteArray path_;
  bool visitingChild_ = false;
  // Bumped by every rebuild, so that a Click handler that rebuilds the tree mid-opening leaves
  // the opening loop holding no deleted node.
  uint64_t generation_ = 0;
};

}  // namespace kestrelon::ui

#endif
