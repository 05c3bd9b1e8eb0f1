// The file-type page's tree (TreeView1 with its state images, ImageList1): it shows a
// FileTypeTreeModel, toggles a node when its state image is clicked, and hands the chosen
// types back before the settings are saved. A click on a node's text only selects it.
#ifndef KESTRELON_CONFIG_FILE_TYPE_TREE_H
#define KESTRELON_CONFIG_FILE_TYPE_TREE_H

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <array>
#include <string_view>

#include "file_type_tree_model.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace kestrelon::config {

// The three state images, by NodeState; empty when one of them cannot be loaded.
using StateImages = std::array<QIcon, 3>;
std::optional<StateImages> LoadCheckStateImages();

class FileTypeTree : public QObject {
  Q_OBJECT

 public:
  FileTypeTree(QTreeWidget* tree, StateImages images);

  // Builds the tree from the list: the root open, the categories closed.
  void FillFileTypeTree(const FileTypeList& types);
  // Every type node's state back into the enabled flags.
  void CollectFileTypeTree(FileTypeList& types) const;

  const FileTypeTreeModel& Model() const { return model_; }
  QTreeWidgetItem* Item(std::string_view key) const;
  // Where the node's state image is drawn, in the tree's viewport.
  QRect StateImageRect(QTreeWidgetItem* item) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnItemClicked(QTreeWidgetItem* item, int column);
  void ShowStates();

  QTreeWidget* tree_;
  StateImages images_;
  FileTypeTreeModel model_;
  std::vector<QTreeWidgetItem*> items_;  // by node index
  QPoint pressedAt_;
};

}  // namespace kestrelon::config

#endif
