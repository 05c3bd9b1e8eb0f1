// The file-type tree as data: one root, the six categories in their fixed order and one node
// per file type, each in one of three states. Choosing a node spreads its state down to every
// node below it and up to every node above, which then show whether all, some or none of
// their children are chosen. The tree widget only mirrors this model.
#ifndef KESTRELON_CONFIG_FILE_TYPE_TREE_MODEL_H
#define KESTRELON_CONFIG_FILE_TYPE_TREE_MODEL_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/program_state.h"

namespace kestrelon::config {

// A node's state, which the tree shows as its state image.
enum class NodeState { None, Some, All };

// The image keys "None", "Some" and "All".
std::string_view StateKey(NodeState state);

struct TreeNode {
  std::string key;  // "root", a category key, or "P" and the file type's 1-based number
  std::string text;
  NodeState state = NodeState::None;
  int parent = -1;  // -1 for the root
  std::vector<int> children;
};

class FileTypeTreeModel {
 public:
  static constexpr int Root = 0;

  // The root ("Scan all custom types"), the six categories and a node per file type, the
  // categories' and the root's states built up from the types' enabled flags.
  static FileTypeTreeModel FromFileTypes(const FileTypeList& types);

  // Adds a node as the last child of `parent` (-1 makes it the root); returns its index.
  int Add(int parent, std::string key, std::string text, NodeState state);

  // The node with this key, or -1.
  int Find(std::string_view key) const;
  const TreeNode& Node(int index) const { return nodes_[static_cast<std::size_t>(index)]; }
  int Count() const { return static_cast<int>(nodes_.size()); }

  // All becomes None; None or Some becomes All; then the children and the parents follow.
  void ToggleNodeState(int node);
  // Every node below `node` takes All when `node` is All, else None.
  void SetChildrenState(int node);
  // The parent of `node` shows its children (Some as soon as one child is Some, All or None
  // when all agree, else Some), and so on up to the root.
  void UpdateParentState(int node);

  // Writes every type node's state back as its file type's enabled flag (All is True).
  void CollectInto(FileTypeList& types) const;

 private:
  std::vector<TreeNode> nodes_;
};

// The 0-based list index of the type node key "P<i>", or nullopt when the key is not of that
// form or its number lies outside the list's `count` entries.
std::optional<std::size_t> FileTypeIndexFromKey(std::string_view key, std::size_t count);

}  // namespace kestrelon::config

#endif
