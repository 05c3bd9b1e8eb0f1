// The file-type tree's three states as a pure model: toggles spreading down and up, the
// collected flags, and type keys that do not name a list entry.
#include "config/file_type_tree_model.h"

#include <gtest/gtest.h>

#include <map>

#include "app/core/file_types.h"
#include "tests/app/scan_test_support.h"

namespace kestrelon::config {
namespace {

// Resets program state and returns a copy of its file-type list, carrying the built-in enabled
// flags.
FileTypeList BuiltInTypes() {
  testing::ResetProgramState();
  return State().fileTypes;
}

// The states of the root and the six categories, in tree order, as one text ("root=Some ...").
std::string Overview(const FileTypeTreeModel& model) {
  std::string text;
  for (const char* key : {"root", "apps", "drivers", "office", "inet", "packer", "other"}) {
    if (!text.empty()) text += ' ';
    // Find turns a key into a node index, and StateKey names that node's state. The seven pairs
    // joined by spaces form the text the cases expect.
    text += std::string(key) + "=" + std::string(StateKey(model.Node(model.Find(key)).state));
  }
  return text;
}

struct ToggleCase {
  const char* name;
  bool allEnabled;                   // every type enabled instead of the built-in flags
  std::vector<const char*> toggles;  // node keys, clicked in order
  // The expected Overview text after every toggle has run.
  const char* overview;
};

class TreeToggles : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(TreeToggles, SpreadDownAndUp) {
  const ToggleCase& c = GetParam();
  FileTypeList types = BuiltInTypes();
  // The flags are overridden before the model is built, so the model's starting states come from
  // the list.
  if (c.allEnabled)
    for (auto& type : types.entries) type.enabled = True16;
  FileTypeTreeModel model = FileTypeTreeModel::FromFileTypes(types);
  for (const char* key : c.toggles) {
    // The ASSERT stops the test before a toggle on a negative index if a key is not found.
    ASSERT_GE(model.Find(key), 0) << key;
    model.ToggleNodeState(model.Find(key));
  }
  EXPECT_EQ(Overview(model), c.overview);
  // A type node is only ever All or None, and the collected flags follow it.
  model.CollectInto(types);
  // Type nodes are keyed P1 to P31 in list order, so entry i is checked against the node with key
  // "P" + (i + 1).
  for (std::size_t i = 0; i < types.entries.size(); ++i) {
    const TreeNode& node = model.Node(model.Find("P" + std::to_string(i + 1)));
    ASSERT_NE(node.state, NodeState::Some);
    EXPECT_EQ(types.entries[i].enabled, node.state == NodeState::All ? True16 : False16) << i;
  }
}

// Clicking a node in Some makes it and everything below it All, as inet and root show from the
// built-in flags. Clicking a node in All makes it None. A parent turns Some once only part of its
// children are selected, as apps does after P1 is cleared.
INSTANTIATE_TEST_SUITE_P(
    FileTypeTree, TreeToggles,
    ::testing::Values(
        ToggleCase{"BuiltInFlags",
                   false,
                   {},
                   "root=Some apps=All drivers=All office=All inet=Some packer=All other=All"},
        ToggleCase{"AllEnabled",
                   true,
                   {},
                   "root=All apps=All drivers=All office=All inet=All packer=All other=All"},
        ToggleCase{"SomeCategoryBecomesAll",
                   false,
                   {"inet"},
                   "root=All apps=All drivers=All office=All inet=All packer=All other=All"},
        ToggleCase{"RootFromSomeSelectsEverything",
                   false,
                   {"root"},
                   "root=All apps=All drivers=All office=All inet=All packer=All other=All"},
        ToggleCase{"RootFromAllClearsEverything",
                   true,
                   {"root"},
                   "root=None apps=None drivers=None office=None inet=None packer=None "
                   "other=None"},
        ToggleCase{"OneTypeClearedMakesItsCategorySome",
                   true,
                   {"P1"},
                   "root=Some apps=Some drivers=All office=All inet=All packer=All other=All"},
        ToggleCase{"BothDriversCleared",
                   true,
                   {"P8", "P9"},
                   "root=Some apps=All drivers=None office=All inet=All packer=All other=All"},
        ToggleCase{"LastSelectedTypeClearedGoesToNone",
                   true,
                   {"packer", "P20", "P20"},
                   "root=Some apps=All drivers=All office=All inet=All packer=None other=All"},
        ToggleCase{"AllCategoriesClearedOneByOne",
                   true,
                   {"apps", "drivers", "office", "inet", "packer", "other"},
                   "root=None apps=None drivers=None office=None inet=None packer=None "
                   "other=None"}),
    [](const ::testing::TestParamInfo<ToggleCase>& param) {
      // The row's name becomes the test's suffix.
      return std::string(param.param.name);
    });

// The tree holds 1 root, 6 categories and 31 types, so 38 nodes.
TEST(FileTypeTreeModel, NodesAreKeyedAndOrderedAsTheListIs) {
  const FileTypeTreeModel model = FileTypeTreeModel::FromFileTypes(BuiltInTypes());
  ASSERT_EQ(model.Count(), 1 + 6 + 31);
  EXPECT_EQ(model.Node(FileTypeTreeModel::Root).text, "Scan all custom types");
  const TreeNode& inet = model.Node(model.Find("inet"));
  EXPECT_EQ(inet.text, "Internet Files (Java, HTML)");
  ASSERT_EQ(inet.children.size(), 7u);
  // Inet's first child is P21, so type keys number the whole list in order rather than restarting
  // in each category.
  EXPECT_EQ(model.Node(inet.children.front()).key, "P21");
  EXPECT_EQ(model.Node(model.Find("P27")).state, NodeState::None);  // MSG, off by default
  // Type texts are padded with FixedLength to 33 characters.
  EXPECT_EQ(model.Node(model.Find("P31")).text, FixedLength("[VIR] (KES Quarantine Files)", 33));
}

TEST(FileTypeTreeModel, AKeyThatNamesNoListEntryIsIgnored) {
  // Only "P" followed by a decimal from 1 to the count maps, to index n - 1. Zero, past the end,
  // no digits, trailing characters, a sign or a number beyond any integer all give no index.
  const std::vector<std::pair<const char*, std::optional<std::size_t>>> keys = {
      {"P1", 0},
      {"P31", 30},
      {"P0", std::nullopt},
      {"P32", std::nullopt},
      {"P", std::nullopt},
      {"Px", std::nullopt},
      {"P1a", std::nullopt},
      {"Q1", std::nullopt},
      {"P-1", std::nullopt},
      {"P99999999999999999999", std::nullopt}};
  for (const auto& [key, index] : keys) EXPECT_EQ(FileTypeIndexFromKey(key, 31), index) << key;

  // Builds a tree by hand with a key past the list next to a valid one. CollectInto must skip P99
  // without growing the list.
  FileTypeList types = BuiltInTypes();
  FileTypeTreeModel model;
  // The first node, added with parent -1, is the one the next Add reaches as
  // FileTypeTreeModel::Root.
  model.Add(-1, "root", "Scan all custom types", NodeState::None);
  const int apps = model.Add(FileTypeTreeModel::Root, "apps", "apps", NodeState::None);
  model.Add(apps, "P99", "beyond the list", NodeState::None);
  model.Add(apps, "P2", "DLL", NodeState::None);
  model.CollectInto(types);
  // P2 was added as None, so entry 1 is cleared. Entry 0 has no node in this tree and keeps its
  // built-in True16.
  EXPECT_EQ(types.entries[1].enabled, False16);
  EXPECT_EQ(types.entries[0].enabled, True16);
  EXPECT_EQ(types.entries.size(), 31u);
}

}  // namespace
}  // namespace kestrelon::config
