// The names the folder tree shows and the one folder level it reads at a time.
#ifndef KESTRELON_UI_DIRTREE_FOLDER_NAMES_H
#define KESTRELON_UI_DIRTREE_FOLDER_NAMES_H

#include <QByteArray>
#include <QString>
#include <vector>

namespace kestrelon::ui {

// The first letter of every blank-separated word in upper case, every other letter in lower
// case: "my-folder.OLD" gives "My-folder.old".
QString ProperCase(const QString& text);

struct Subfolder {
  QByteArray name;  // the name's bytes on disk, which paths are built from
  QString shown;    // the proper-cased name the tree shows
};

// The real subfolders of a folder, in the order the tree shows them: ascending by shown name,
// without regard to case. Hidden entries, files, symbolic links (also links to folders) and
// entries whose type cannot be read are left out; a folder that cannot be read gives nothing.
// `folder` is the folder's path as bytes: a name that is not valid UTF-8 still names its folder.
std::vector<Subfolder> ListSubfolders(const QByteArray& folder);

}  // namespace kestrelon::ui

#endif
