/*
 * FileTypeTree puts a FileTypeTreeModel into a QTreeWidget. FillFileTypeTree rebuilds the model
 * from the list and makes one item per node, in node order, so items_ is indexed like the model. A
 * press on the viewport is recorded by the event filter, and the itemClicked that follows toggles
 * the node only when that press fell inside the state image. ShowStates then sets every item's
 * icon and tooltip from the model again.
 */
#include "file_type_tree.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>

#include "platform/boundary_guard.h"

namespace kestrelon::config {

namespace {

// Each item carries its model index under this role, which is read back on a click.
constexpr int NodeRole = Qt::UserRole + 1;
constexpr int StateImageSize = 14;

}  // namespace

// Picture i is used for the NodeState of value i, in the order none, some, all; if any one picture
// fails to load, no images are returned.
std::optional<StateImages> LoadCheckStateImages() {
  StateImages images;
  const char* files[] = {":/pictures/state_none.png", ":/pictures/state_some.png",
                         ":/pictures/state_all.png"};
  for (std::size_t i = 0; i < images.size(); ++i) {
    const QPixmap picture(files[i]);
    if (picture.isNull()) return std::nullopt;
    // The same picture when the node is selected: the state must stay readable.
    images[i].addPixmap(picture, QIcon::Normal);
    images[i].addPixmap(picture, QIcon::Selected);
  }
  return images;
}

FileTypeTree::FileTypeTree(QTreeWidget* tree, StateImages images)
    : QObject(tree), tree_(tree), images_(std::move(images)) {
  tree_->setHeaderHidden(true);
  tree_->setColumnCount(1);
  tree_->setIconSize(QSize(StateImageSize, StateImageSize));
  tree_->setUniformRowHeights(true);
  tree_->setAnimated(false);
  // As wide as the longest description, scrolling sideways rather than cutting it short.
  tree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  tree_->header()->setStretchLastSection(false);
  // itemClicked carries no position, so the press position is taken from the viewport's events.
  tree_->viewport()->installEventFilter(this);
  connect(tree_, &QTreeWidget::itemClicked, this,
          GuardedSlot("FileTypeTree::OnItemClicked", this, &FileTypeTree::OnItemClicked));
}

void FileTypeTree::FillFileTypeTree(const FileTypeList& types) {
  tree_->clear();
  items_.clear();
  model_ = FileTypeTreeModel::FromFileTypes(types);
  for (int i = 0; i < model_.Count(); ++i) {
    const TreeNode& node = model_.Node(i);
    const QStringList text{QString::fromStdString(node.text)};
    // The model adds a node only after its parent, so items_[node.parent] already exists when a
    // child is made.
    auto* item = node.parent < 0
                     ? new QTreeWidgetItem(tree_, text)
                     : new QTreeWidgetItem(items_[static_cast<std::size_t>(node.parent)], text);
    item->setData(0, NodeRole, i);
    items_.push_back(item);
  }
  ShowStates();
  // Only the root, the first node, is expanded; the categories stay closed.
  if (!items_.empty()) items_.front()->setExpanded(true);
}

void FileTypeTree::CollectFileTypeTree(FileTypeList& types) const { model_.CollectInto(types); }

QTreeWidgetItem* FileTypeTree::Item(std::string_view key) const {
  const int index = model_.Find(key);
  return index < 0 ? nullptr : items_[static_cast<std::size_t>(index)];
}

void FileTypeTree::ShowStates() {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const NodeState state = model_.Node(static_cast<int>(i)).state;
    // The state's value indexes images_, and its StateKey text becomes the tooltip.
    items_[i]->setIcon(0, images_[static_cast<std::size_t>(state)]);
    items_[i]->setToolTip(0, QString::fromUtf8(StateKey(state).data()));
  }
}

QRect FileTypeTree::StateImageRect(QTreeWidgetItem* item) const {
  // itemAt answers for the whole row, so the state image's own rectangle, as the style lays
  // out the item, decides whether a click was on it.
  QStyleOptionViewItem option;
  option.initFrom(tree_->viewport());
  option.rect = tree_->visualItemRect(item);
  option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
  option.icon = item->icon(0);
  option.text = item->text(0);
  option.decorationSize = tree_->iconSize();
  option.decorationPosition = QStyleOptionViewItem::Left;
  option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  option.font = tree_->font();
  option.fontMetrics = tree_->fontMetrics();
  return tree_->style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, tree_);
}

bool FileTypeTree::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tree_->viewport() && event->type() == QEvent::MouseButtonPress)
    pressedAt_ = static_cast<QMouseEvent*>(event)->position().toPoint();
  // The event always passes on; the filter only watches.
  return QObject::eventFilter(watched, event);
}

void FileTypeTree::OnItemClicked(QTreeWidgetItem* item, int) {
  // A click that lands on the text or elsewhere in the row falls outside the image rectangle and
  // only selects the item.
  if (!item || !StateImageRect(item).contains(pressedAt_)) return;
  model_.ToggleNodeState(item->data(0, NodeRole).toInt());
  ShowStates();
  // The viewport is redrawn so that the new icons appear at once.
  tree_->viewport()->update();
}

}  // namespace kestrelon::config
