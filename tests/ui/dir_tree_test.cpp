/*
 * Exercises DirTree against real folders made under the test area and a scripted list of drives.
 * TreeFixture builds one DirTree over a FakeDrives it shares with the test, and records the Path
 * and VisitingChild seen at each Click signal, so tests can check which nodes were reported and in
 * what order. ScratchFolder gives each test its own folder and removes it afterwards; ListScratch
 * adds that folder as a fixed drive and calls GoList, after which tests expand, click or key
 * through the nodes. Small helpers read node texts, so expectations compare plain string lists.
 */
#include "ui/dirtree/dir_tree.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTreeWidget>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/ordinary_user_files.h"
#include "ui/dirtree/dir_tree_icons.h"
#include "ui/dirtree/folder_names.h"

namespace kestrelon::ui {
namespace {

namespace fs = std::filesystem;

// Builds the application object on the first call and returns the same one after. argc and argv
// are static because QApplication needs them to stay valid for as long as it lives.
QApplication& App() {
  static int argc = 1;
  static char name[] = "ui_dir_tree_test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: Qt's input devices must not outlive it in static destruction.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// A fresh folder below the test area, removed with everything in it.
class ScratchFolder {
 public:
  // Names the folder from the process id and a counter, so parallel test processes and successive
  // folders in one process do not share a name. Any leftover with that name is cleared before the
  // folder is made.
  ScratchFolder() {
    static int serial = 0;
    path_ = fs::path(KESTRELON_TEST_TMP) /
            ("dir-tree-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  // Gives the owner back full rights on "locked" first, because the unreadable-folder test strips
  // them and remove_all could not descend into that folder otherwise. The error codes keep cleanup
  // from throwing inside a destructor when either path is absent.
  ~ScratchFolder() {
    std::error_code ec;
    fs::permissions(path_ / "locked", fs::perms::owner_all, ec);
    fs::remove_all(path_, ec);
  }
  fs::path Make(const std::string& relative) const {
    fs::create_directories(path_ / relative);
    return path_ / relative;
  }
  // Creates an empty file, making its parent folders first. Used for entries that must not be
  // listed as folders.
  void File(const std::string& relative) const {
    fs::create_directories((path_ / relative).parent_path());
    std::FILE* f = std::fopen((path_ / relative).c_str(), "w");
    std::fclose(f);
  }
  QString Root() const { return QString::fromStdString(path_.string()); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Drives as a test lays them out; a root without a label entry does not answer.
class FakeDrives : public DriveSource {
 public:
  // Returns the drives in the order they were added, including any pushed straight onto the
  // vector.
  std::vector<DriveEntry> Drives() override { return drives; }
  // Counts every label request per root, answered or not, so a test can check that a drive was
  // never asked.
  std::optional<QString> VolumeLabel(const QString& root) override {
    ++labelReads[root];
    auto it = labels.find(root);
    if (it == labels.end()) return std::nullopt;
    return it->second;
  }
  // A nullopt label keeps the root out of labels, so VolumeLabel gives no answer for it. An empty
  // string is stored and still counts as an answer.
  void Add(const QString& root, DriveType type, std::optional<QString> label) {
    drives.push_back({root, static_cast<int>(type)});
    if (label) labels[root] = *label;
  }
  std::vector<DriveEntry> drives;
  std::map<QString, QString> labels;
  std::map<QString, int> labelReads;
};

// Column-0 texts of the direct children, in display order.
QStringList Texts(QTreeWidgetItem* parent) {
  QStringList texts;
  for (int i = 0; i < parent->childCount(); ++i) texts << parent->child(i)->text(0);
  return texts;
}

QStringList TopTexts(const DirTree& tree) {
  QStringList texts;
  for (int i = 0; i < tree.Tree()->topLevelItemCount(); ++i)
    texts << tree.Tree()->topLevelItem(i)->text(0);
  return texts;
}

// Finds the first direct child whose displayed text matches exactly, which is the proper-cased
// name and not the one on disk. Returns nullptr when none matches.
QTreeWidgetItem* Child(QTreeWidgetItem* parent, const QString& text) {
  for (int i = 0; i < parent->childCount(); ++i)
    if (parent->child(i)->text(0) == text) return parent->child(i);
  return nullptr;
}

// TreeFixture lists this as a base after ::testing::Test, so the application exists before the
// DirTree member, a widget, is constructed.
struct WithApp {
  WithApp() { App(); }
};

struct TreeFixture : ::testing::Test, WithApp {
  // The tree gets the same FakeDrives the test fills, so drives added later are seen by the next
  // GoList. The handler samples Path and VisitingChild at the moment each Click is emitted, not
  // after the test step that caused it.
  TreeFixture() : drives(std::make_shared<FakeDrives>()), tree(nullptr, drives) {
    QObject::connect(&tree, &DirTree::Click, [this] {
      clicks << tree.Path();
      visits << tree.VisitingChild();
    });
  }
  // One fixed drive over the scratch folder, listed.
  QTreeWidgetItem* ListScratch(const QString& label = QStringLiteral("scratch DISK")) {
    drives->Add(scratch.Root(), DriveType::Fixed, label);
    tree.GoList();
    // This is the scratch drive only when no other drive was added before the call.
    return tree.Tree()->topLevelItem(0);
  }
  // Emits the view's itemClicked signal directly instead of sending mouse events, so no geometry
  // or visible window is needed.
  void Click(QTreeWidgetItem* node) { emit tree.Tree()->itemClicked(node, 0); }
  // Expected Path for a folder below the scratch root: the on-disk names with a trailing slash, so
  // "one" gives <root>/one/.
  QString Under(const std::string& relative) const {
    return QString::fromStdString((scratch.path() / relative).string()) + "/";
  }

  ScratchFolder scratch;
  std::shared_ptr<FakeDrives> drives;
  DirTree tree;
  QStringList clicks;
  QList<bool> visits;  // VisitingChild at each Click
};

TEST(DirTreeNames, ProperCaseStartsOnlyBlankSeparatedWords) {
  // Only a letter at the start or after a blank is upper-cased, and every other letter is
  // lower-cased. In "my-folder.OLD" the hyphen and dot start no word. Blanks are kept as given,
  // accented letters follow the same rule, and an empty name stays empty.
  const std::vector<std::pair<QString, QString>> cases = {
      {"MSOffice", "Msoffice"},
      {"my-folder.OLD", "My-folder.old"},
      {"program files", "Program Files"},
      {"  two  BLANKS", "  Two  Blanks"},
      {"ÉTÉ été", "Été Été"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ProperCase(in), out) << in.toStdString();
}

TEST(DirTreeNames, EightPicturesInImageListOrder) {
  App();
  // The keys come back in this order, each with a 16 by 16 picture. A key outside the list, such
  // as "floppy", gives a null picture.
  EXPECT_EQ(DirTreePictureKeys(),
            (QStringList{"unknown", "fixed", "ram", "remove", "cd", "folder", "open", "remote"}));
  for (const QString& key : DirTreePictureKeys()) {
    EXPECT_EQ(DirTreePicture(key).size(), QSize(16, 16)) << key.toStdString();
  }
  EXPECT_TRUE(DirTreePicture("floppy").isNull());
}

TEST_F(TreeFixture, ListsOnlyRealVisibleFoldersSortedWithoutRegardToCase) {
  // Hidden entries, a plain file, a symlink to a folder, a dangling symlink and a fifo are all
  // left out. The three real folders are sorted without regard to case and proper-cased, so "beta"
  // comes after "Alpha".
  scratch.Make("beta");
  scratch.Make("Alpha");
  scratch.Make("MSOffice");
  scratch.Make(".hidden");
  scratch.File("file.txt");
  fs::create_directory_symlink(scratch.path() / "Alpha", scratch.path() / "link-to-alpha");
  fs::create_symlink(scratch.path() / "gone", scratch.path() / "dangling");
  ASSERT_EQ(0, mkfifo((scratch.path() / "pipe").c_str(), 0600));

  QTreeWidgetItem* drive = ListScratch();
  // A drive's text is its proper-cased label followed by its root in parentheses.
  EXPECT_EQ(drive->text(0), "Scratch Disk (" + scratch.Root() + ")");
  EXPECT_EQ(Texts(drive), (QStringList{"Alpha", "Beta", "Msoffice"}));
  QTreeWidgetItem* folder = drive->child(0);
  EXPECT_EQ(folder->data(0, DirTree::PictureRole), "folder");
  EXPECT_EQ(folder->data(0, DirTree::SelectedPictureRole), "open");
  // Folders carry no key. A drive's key is "root" followed by its root.
  EXPECT_EQ(folder->data(0, DirTree::KeyRole).toString(), QString());
  EXPECT_EQ(drive->data(0, DirTree::KeyRole), "root" + scratch.Root());
  // Listing alone emits no Click and leaves Path empty.
  EXPECT_TRUE(clicks.isEmpty());
  EXPECT_TRUE(tree.Path().isEmpty());
}

TEST_F(TreeFixture, DriveTypesDecideTextPictureAndListing) {
  ScratchFolder removable;
  removable.Make("on-the-stick");
  // NoRoot, the unlisted type number, and a CD-ROM whose label read gives no answer are all left
  // out. The removable drive shows only its root, and the empty label on "/t3" leaves a leading
  // blank.
  drives->Add("/t0", DriveType::Unknown, "unk");
  drives->Add("/t1", DriveType::NoRoot, "none");
  drives->Add(removable.Root(), DriveType::Removable, std::nullopt);
  drives->Add("/t3", DriveType::Fixed, "");
  drives->Add("/t4", DriveType::Remote, "share");
  drives->Add("/t5", DriveType::CdRom, "disc one");
  drives->Add("/t6", DriveType::RamDisk, "ram");
  drives->drives.push_back({"/t7", 7});
  drives->labels["/t7"] = "seven";
  drives->Add("/cd-without-disc", DriveType::CdRom, std::nullopt);
  tree.GoList();

  EXPECT_EQ(TopTexts(tree), (QStringList{"Unk (/t0)", "(" + removable.Root() + ")", " (/t3)",
                                         "Share (/t4)", "Disc One (/t5)", "Ram (/t6)"}));
  QStringList pictures;
  for (int i = 0; i < tree.Tree()->topLevelItemCount(); ++i)
    pictures << tree.Tree()->topLevelItem(i)->data(0, DirTree::PictureRole).toString();
  // Pictures follow the drive type, in the order the drives were added.
  EXPECT_EQ(pictures, (QStringList{"unknown", "remove", "fixed", "remote", "cd", "ram"}));

  // The removable drive is neither asked for its label nor listed until it is clicked.
  QTreeWidgetItem* stick = tree.Tree()->topLevelItem(1);
  EXPECT_EQ(drives->labelReads.count(removable.Root()), 0u);
  EXPECT_EQ(stick->childCount(), 0);
  // Clicking the removable drive lists its folders and sets Path to its root plus a slash.
  Click(stick);
  EXPECT_EQ(Texts(stick), QStringList{"On-the-stick"});
  EXPECT_EQ(tree.Path(), removable.Root() + "/");
  EXPECT_EQ(clicks.size(), 1);
}

TEST_F(TreeFixture, OpeningADriveClicksEachChildThenItself) {
  scratch.Make("one/deeper");
  scratch.Make("two");
  scratch.Make("three");
  QTreeWidgetItem* drive = ListScratch();
  QTreeWidgetItem* one = Child(drive, "One");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->childCount(), 0);  // one level ahead only

  // Expanding the drive clicks each child in sorted order, which lists that child's own children
  // one level ahead. It then clicks the drive itself and makes it current, and only that last
  // Click has VisitingChild false.
  drive->setExpanded(true);
  EXPECT_EQ(clicks,
            (QStringList{Under("one"), Under("three"), Under("two"), scratch.Root() + "/"}));
  EXPECT_EQ(visits, (QList<bool>{true, true, true, false}));  // only the drive was chosen
  EXPECT_EQ(tree.Path(), scratch.Root() + "/");
  EXPECT_EQ(tree.Tree()->currentItem(), drive);
  EXPECT_EQ(Texts(one), QStringList{"Deeper"});
}

TEST_F(TreeFixture, PathIsBuiltFromTheNamesOnDisk) {
  scratch.Make("Program Files/MSOffice/Data");
  QTreeWidgetItem* drive = ListScratch();
  drive->setExpanded(true);
  QTreeWidgetItem* files = Child(drive, "Program Files");
  files->setExpanded(true);
  QTreeWidgetItem* office = Child(files, "Msoffice");
  ASSERT_NE(office, nullptr);
  office->setExpanded(true);
  Click(Child(office, "Data"));
  // Path is built from the names read from disk, "Program Files/MSOffice/Data", not from the
  // proper-cased texts shown.
  EXPECT_EQ(tree.Path(), Under("Program Files/MSOffice/Data"));
  EXPECT_TRUE(fs::is_directory(tree.Path().toStdString()));
}

TEST_F(TreeFixture, AFolderNameThatIsNotUtf8KeepsItsBytesInThePath) {
  const std::string raw = "caf\xe9-\xff";  // Latin-1 bytes, invalid as UTF-8
  scratch.Make(raw + "/inner");
  QTreeWidgetItem* drive = ListScratch();
  drive->setExpanded(true);
  ASSERT_EQ(drive->childCount(), 1);
  Click(drive->child(0));
  // PathBytes keeps the raw bytes, so the Latin-1 name still reaches the same folder on disk.
  const std::string path = tree.PathBytes().toStdString();
  EXPECT_EQ(path, (scratch.path() / raw).string() + "/");
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(Texts(drive->child(0)), QStringList{"Inner"});
}

TEST_F(TreeFixture, AFolderThatListedNothingIsReadAgainOnTheNextClick) {
  scratch.Make("later");
  scratch.Make("full/inside");
  QTreeWidgetItem* drive = ListScratch();
  drive->setExpanded(true);
  QTreeWidgetItem* later = Child(drive, "Later");
  QTreeWidgetItem* full = Child(drive, "Full");
  ASSERT_EQ(later->childCount(), 0);

  scratch.Make("later/now");
  scratch.Make("full/second");
  // "later" had no children when first read, so this click reads it again and finds "now". "full"
  // already had a child, so it keeps its first list and "second" is not seen.
  Click(later);
  Click(full);
  EXPECT_EQ(Texts(later), QStringList{"Now"});
  EXPECT_EQ(Texts(full), QStringList{"Inside"});  // nothing is re-read once listed
}

TEST_F(TreeFixture, AVanishedFolderYieldsNoChildren) {
  scratch.Make("vanishing/sub");
  QTreeWidgetItem* drive = ListScratch();
  // The folder is removed after listing. Clicking it still sets Path from the stored name but adds
  // no children.
  fs::remove_all(scratch.path() / "vanishing");
  Click(Child(drive, "Vanishing"));
  EXPECT_EQ(Child(drive, "Vanishing")->childCount(), 0);
  EXPECT_EQ(tree.Path(), Under("vanishing"));
}

TEST_F(TreeFixture, AnUnreadableFolderYieldsNoChildrenUntilItCanBeRead) {
  scratch.Make("locked/secret");
  QTreeWidgetItem* drive = ListScratch();
  // The first click, while the folder has no permissions, leaves it empty. Because an empty result
  // is read again, the second click after rights are restored lists "Secret".
  fs::permissions(scratch.path() / "locked", fs::perms::none);
  QTreeWidgetItem* locked = Child(drive, "Locked");
  {
    const testing::OrdinaryUserFiles asUser;
    Click(locked);
  }
  EXPECT_EQ(locked->childCount(), 0);
  fs::permissions(scratch.path() / "locked", fs::perms::owner_all | fs::perms::others_all);
  {
    const testing::OrdinaryUserFiles asUser;
    Click(locked);
  }
  EXPECT_EQ(Texts(locked), QStringList{"Secret"});
}

TEST_F(TreeFixture, DeepPathsReportEveryLevel) {
  // Thirty levels of 120-character names: close to the path limit.
  constexpr int Levels = 30;
  std::string relative;
  const std::string name(120, 'd');
  // Builds name/name/... with no leading slash: 30 names of 120 characters plus 29 slashes, 3629
  // characters in all.
  for (int level = 0; level < Levels; ++level) relative += (level ? "/" : "") + name;
  scratch.Make(relative);
  QTreeWidgetItem* node = ListScratch();
  for (int level = 0; level < Levels; ++level) {
    ASSERT_EQ(node->childCount(), 1) << level;
    node = node->child(0);
    // Expanding each level clicks that level last, so Path ends at the deepest folder.
    node->setExpanded(true);
  }
  EXPECT_EQ(tree.Path(), Under(relative));
  EXPECT_EQ(node->childCount(), 0);
}

TEST_F(TreeFixture, ARootThatDoesNotExistListsNothingOrIsLeftOut) {
  drives->Add(scratch.Root() + "/no-such-drive", DriveType::Fixed, "ghost");
  tree.GoList();
  QTreeWidgetItem* ghost = tree.Tree()->topLevelItem(0);
  ASSERT_NE(ghost, nullptr);
  // The fake source answers a label for a root that is missing on disk, so the root still gets a
  // node. That node lists nothing, and clicking it gives its path with a trailing slash.
  EXPECT_EQ(ghost->childCount(), 0);
  Click(ghost);
  EXPECT_EQ(tree.Path(), scratch.Root() + "/no-such-drive/");

  // The real label reader does not answer for a missing root, so that drive is left out.
  StorageDriveSource storage([&] {
    return std::vector<QString>{scratch.Root() + "/missing", "/"};
  });
  EXPECT_FALSE(storage.VolumeLabel(scratch.Root() + "/missing"));
  DirTree real(nullptr, std::make_shared<StorageDriveSource>(storage));
  real.GoList();
  ASSERT_EQ(real.Tree()->topLevelItemCount(), 1);
  EXPECT_TRUE(real.Tree()->topLevelItem(0)->text(0).endsWith(" (/)"));
}

// Moving with the arrow keys or typing a name selects a node as a click does: Path follows what
// is highlighted.
TEST_F(TreeFixture, ASelectionWithTheKeysIsAClick) {
  scratch.Make("alpha");
  scratch.Make("beta/inner");
  scratch.Make("gamma");
  QTreeWidgetItem* drive = ListScratch();
  drive->setExpanded(true);
  clicks.clear();
  visits.clear();
  // Key events are sent straight to the view, the widget a user's keys would reach.
  const auto press = [&](Qt::Key key, const QString& text = {}) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(tree.Tree(), &event);
  };
  // With the expanded drive current, Down moves to "Alpha".
  press(Qt::Key_Down);
  EXPECT_EQ(clicks, QStringList{Under("alpha")});
  // Typing "g" uses the view's keyboard search to select "Gamma". Up then moves back to "Beta",
  // which also lists Beta's child.
  press(Qt::Key_G, "g");
  EXPECT_EQ(tree.Path(), Under("gamma"));
  EXPECT_EQ(tree.Tree()->currentItem(), Child(drive, "Gamma"));
  press(Qt::Key_Up);
  EXPECT_EQ(tree.Path(), Under("beta"));
  EXPECT_EQ(Texts(Child(drive, "Beta")), QStringList{"Inner"});
  press(Qt::Key_Shift);  // selects nothing new: no click
  EXPECT_EQ(clicks, (QStringList{Under("alpha"), Under("gamma"), Under("beta")}));
  // None of these selections comes from opening a parent, so VisitingChild is false for each.
  EXPECT_EQ(visits, (QList<bool>{false, false, false}));
}

TEST_F(TreeFixture, F5RebuildsAndPathSurvives) {
  scratch.Make("first");
  QTreeWidgetItem* drive = ListScratch();
  Click(Child(drive, "First"));
  scratch.Make("second");
  // F5 lists the drives again and picks up "second", while Path stays on the folder chosen before.
  QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
  QApplication::sendEvent(tree.Tree(), &f5);
  EXPECT_EQ(Texts(tree.Tree()->topLevelItem(0)), (QStringList{"First", "Second"}));
  EXPECT_EQ(tree.Path(), Under("first"));
}

TEST_F(TreeFixture, HostsBindByNameAndMayRebuildFromClick) {
  scratch.Make("a/x");
  scratch.Make("b/y");
  drives->Add(scratch.Root(), DriveType::Fixed, "d");
  // GoList is called by name through the meta-object system, as a host that binds by name would
  // call it.
  ASSERT_TRUE(QMetaObject::invokeMethod(&tree, "GoList"));
  ASSERT_EQ(tree.Tree()->topLevelItemCount(), 1);

  // A host that rebuilds on its first Click must not leave the opening on deleted nodes.
  bool rebuilt = false;
  QObject::connect(&tree, &DirTree::Click, [&] {
    if (!rebuilt) {
      rebuilt = true;
      tree.GoList();
    }
  });
  // The host's first Click arrives for child "a" and rebuilds the tree during the expansion. Path
  // still reads as "a" afterwards, and the new drive node lists both folders.
  tree.Tree()->topLevelItem(0)->setExpanded(true);
  EXPECT_TRUE(rebuilt);
  // Path can also be read as a Qt property.
  EXPECT_EQ(tree.property("Path").toString(), Under("a"));
  EXPECT_EQ(Texts(tree.Tree()->topLevelItem(0)), (QStringList{"A", "B"}));
}

}  // namespace
}  // namespace kestrelon::ui
