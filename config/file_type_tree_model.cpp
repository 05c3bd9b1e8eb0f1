/*
 * The tree is a flat vector of nodes, each with its parent index and its list of children. The
 * root comes first, then the six categories, then one node per file type, keyed "P" plus its
 * 1-based position in the list. Toggling a node sets it and every node below it to All or None and
 * then recomputes each ancestor. CollectInto maps the keys back to list positions to write the
 * enabled flags.
 */
#include "file_type_tree_model.h"

#include <algorithm>
#include <charconv>

namespace kestrelon::config {

namespace {

struct Category {
  const char* key;
  const char* text;
  FileTypeCategory code;
};

// The category nodes, in the order the tree shows them.
constexpr Category Categories[] = {
    {"apps", "Windows and Dos Applications", FileTypeCategory::Apps},
    {"drivers", "Windows System Drivers", FileTypeCategory::Drivers},
    {"office", "Office Documents (Word, Excel)", FileTypeCategory::Office},
    {"inet", "Internet Files (Java, HTML)", FileTypeCategory::Inet},
    {"packer", "Archiv Packer (Zip, Arj, Lzh)", FileTypeCategory::Packer},
    {"other", "Other File Types", FileTypeCategory::Other},
};

}  // namespace

// Returned for any value that is not one of the three enumerators.
std::string_view StateKey(NodeState state) {
  switch (state) {
    case NodeState::None: return "None";
    case NodeState::Some: return "Some";
    case NodeState::All: return "All";
  }
  return "None";
}

FileTypeTreeModel FileTypeTreeModel::FromFileTypes(const FileTypeList& types) {
  FileTypeTreeModel model;
  // Parent -1 makes this the root; the categories follow under Root.
  model.Add(-1, "root", "Scan all custom types", NodeState::None);
  for (const Category& category : Categories)
    model.Add(Root, category.key, category.text, NodeState::None);
  for (std::size_t i = 0; i < types.entries.size(); ++i) {
    const FileTypeEntry& type = types.entries[i];
    const auto category = std::find_if(std::begin(Categories), std::end(Categories),
                                       [&](const Category& c) { return c.code == type.category; });
    // A skipped entry still uses up its number, so the keys keep matching list positions: if entry
    // 3 is skipped, no P3 node exists and P4 still means index 3.
    if (category == std::end(Categories)) continue;  // the list holds no other codes
    const int node =
        model.Add(model.Find(category->key), "P" + std::to_string(i + 1), type.description,
                  type.enabled == True16 ? NodeState::All : NodeState::None);
    // Ancestors are updated after each type, so the categories and the root reflect every type
    // added so far.
    model.UpdateParentState(node);
  }
  return model;
}

int FileTypeTreeModel::Add(int parent, std::string key, std::string text, NodeState state) {
  const int index = Count();
  nodes_.push_back({std::move(key), std::move(text), state, parent, {}});
  if (parent >= 0) nodes_[static_cast<std::size_t>(parent)].children.push_back(index);
  return index;
}

int FileTypeTreeModel::Find(std::string_view key) const {
  for (int i = 0; i < Count(); ++i)
    if (Node(i).key == key) return i;
  return -1;
}

void FileTypeTreeModel::ToggleNodeState(int node) {
  auto& state = nodes_[static_cast<std::size_t>(node)].state;
  // Anything that is not All, Some included, becomes All.
  state = state == NodeState::All ? NodeState::None : NodeState::All;
  SetChildrenState(node);
  UpdateParentState(node);
}

void FileTypeTreeModel::SetChildrenState(int node) {
  // Children get only All or None, never Some.
  const NodeState state = Node(node).state == NodeState::All ? NodeState::All : NodeState::None;
  for (int child : Node(node).children) {
    nodes_[static_cast<std::size_t>(child)].state = state;
    SetChildrenState(child);
  }
}

// Each ancestor becomes All when all its children are All, None when all are None, and Some
// otherwise. For example, children {All, None} give Some, and a single Some child forces Some. A
// parent with no children ends up None. The walk continues up to the root, whose parent is -1.
void FileTypeTreeModel::UpdateParentState(int node) {
  for (int parent = Node(node).parent; parent >= 0; parent = Node(parent).parent) {
    bool all = false;
    bool none = false;
    bool some = false;
    for (int sibling : Node(parent).children) {
      switch (Node(sibling).state) {
        case NodeState::All: all = true; break;
        case NodeState::None: none = true; break;
        case NodeState::Some: some = true; break;
      }
    }
    nodes_[static_cast<std::size_t>(parent)].state =
        some || (all && none) ? NodeState::Some : (all ? NodeState::All : NodeState::None);
  }
}

// Only nodes two levels below the root are read; the states of the root and the categories are not
// stored.
void FileTypeTreeModel::CollectInto(FileTypeList& types) const {
  for (int category : Node(Root).children) {
    for (int type : Node(category).children) {
      // Keys are checked against the current list size, so a key beyond a shorter list is skipped.
      const auto index = FileTypeIndexFromKey(Node(type).key, types.entries.size());
      if (!index) continue;
      types.entries[*index].enabled = Node(type).state == NodeState::All ? True16 : False16;
    }
  }
}

// Maps a key to a 0-based list index. For example, "P12" with count 20 gives 11, while "P", "P0",
// "P21", "P12x" and "P-1" give nothing; the trailing-characters check rejects "P12x".
std::optional<std::size_t> FileTypeIndexFromKey(std::string_view key, std::size_t count) {
  if (key.size() < 2 || key.front() != 'P') return std::nullopt;
  std::size_t number = 0;
  const char* first = key.data() + 1;
  const char* last = key.data() + key.size();
  const auto [end, error] = std::from_chars(first, last, number);
  if (error != std::errc{} || end != last || number < 1 || number > count) return std::nullopt;
  return number - 1;
}

}  // namespace kestrelon::config
