// The folder tree's eight 16 x 16 node pictures, drawn in code so they stay crisp.
#ifndef KESTRELON_UI_DIRTREE_DIR_TREE_ICONS_H
#define KESTRELON_UI_DIRTREE_DIR_TREE_ICONS_H

#include <QPixmap>
#include <QString>
#include <QStringList>

namespace kestrelon::ui {

// The picture keys in image-list order: "unknown", "fixed", "ram", "remove", "cd", "folder",
// "open", "remote".
const QStringList& DirTreePictureKeys();

// The picture for a key; a null pixmap for a key that is not in the list.
QPixmap DirTreePicture(const QString& key);

}  // namespace kestrelon::ui

#endif
