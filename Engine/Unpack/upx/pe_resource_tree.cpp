/*
 * Reads a resource directory in two passes and writes it back packed. checkStructure walks the
 * tree first, checking each level's entry kinds and charging entries to a budget. readNode then
 * copies it into nodes_ and leaves_ in post-order, summing directory and name bytes.
 * writeDirectory lays the directories and data entries out from offset 0 in depth-first pre-order,
 * with the names after directorySize_.
 */
#include "pe_resource_tree.h"

#include "exceptions.h"

namespace kestrelon::upx::pe {

namespace {

constexpr uint32_t HighBit = 0x80000000u;
constexpr int LeafLevel = 3;
// Shared subdirectories let a small directory describe a huge tree; real ones stay far below.
constexpr uint64_t MaxNodes = 1u << 18;
// Cap on directorySize_ + stringSize_, which is the rewritten directory's size before its padding
// to 4.
constexpr uint64_t MaxWrittenSize = 32u << 20;

// A directory header counts its named entries and its id entries separately, at offsets 12 and 14.
uint32_t entryCount(const uint8_t* header) { return get_le16(header + 12) + get_le16(header + 14); }

[[noreturn]] void raiseTooLarge() { raiseCantUnpack("resource directory too large"); }

}  // namespace

uint8_t* ResourceTree::at(uint64_t offset, uint64_t length) const {
  return source_->at(uint64_t{start_} + offset, length);
}

// A subdirectory referenced from several entries is walked once per reference, so the budget
// bounds the expanded tree, not the bytes read.
void ResourceTree::checkStructure(uint64_t offset, int level, uint64_t& budget) const {
  const uint8_t* header = at(offset, 16);
  const uint32_t count = entryCount(header);
  if (count == 0) raiseCantUnpack("empty resource sections are not supported");
  const uint8_t* entries = at(offset + 16, 8 * uint64_t{count});
  if (budget < count) raiseTooLarge();
  budget -= count;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t child = get_le32(entries + 8 * i + 4);
    const bool isDirectory = (child & HighBit) != 0;
    // Entries at levels 0 and 1 must point at subdirectories (high bit set) and entries at level 2
    // at data entries, so the tree is exactly three levels deep.
    if (isDirectory != (level < 2)) raiseCantUnpack("unsupported resource structure");
    if (level < 2) checkStructure(child & ~HighBit, level + 1, budget);
  }
}

uint32_t ResourceTree::readNode(uint64_t offset, int level, uint32_t nameField, uint32_t type) {
  Node node;
  node.nameField = nameField;
  if ((nameField & HighBit) != 0) {
    const uint64_t nameOffset = nameField & ~HighBit;
    // The name's length counts UTF-16 units: a length of 5 copies 2 + 10 = 12 bytes, including the
    // length field itself.
    const uint64_t length = 2 + 2 * uint64_t{get_le16(at(nameOffset, 2))};
    const uint8_t* text = at(nameOffset, length);
    node.name.assign(text, text + length);
    stringSize_ += length;
  }
  if (level == LeafLevel) {
    Leaf leaf{};
    leaf.type = type;
    std::memcpy(leaf.dataEntry, at(offset, 16), 16);
    node.leaf = static_cast<int>(leaves_.size());
    leaves_.push_back(leaf);
    directorySize_ += 16;
  } else {
    std::memcpy(node.header, at(offset, 16), 16);
    const uint32_t count = entryCount(node.header);
    const uint8_t* entries = at(offset + 16, 8 * uint64_t{count});
    directorySize_ += 16 + 8 * uint64_t{count};
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t childName = get_le32(entries + 8 * i);
      const uint32_t child = get_le32(entries + 8 * i + 4);
      // The type level's entries carry the type that every leaf below them gets.
      const uint32_t childType = level == 0 ? childName : type;
      // Children are stored before their parent, so every child index is lower than its parent's
      // and the root comes last.
      node.children.push_back(readNode(child & ~HighBit, level + 1, childName, childType));
    }
  }
  // Checked after every node, so an expanded shared tree fails as soon as its output would pass
  // the cap.
  if (directorySize_ + stringSize_ > MaxWrittenSize) raiseTooLarge();
  nodes_.push_back(std::move(node));
  return static_cast<uint32_t>(nodes_.size() - 1);
}

void ResourceTree::load(const RvaWindow& source, uint32_t rva) {
  source_ = &source;
  start_ = rva;
  nodes_.clear();
  leaves_.clear();
  directorySize_ = stringSize_ = 0;
  uint64_t budget = MaxNodes;
  // readNode has no budget of its own, so the check pass must run first.
  checkStructure(0, 0, budget);
  readNode(0, 0, 0, 0);
}

std::vector<ResourceTree::Leaf*> ResourceTree::leaves() {
  std::vector<Leaf*> result;
  for (auto& leaf : leaves_) result.push_back(&leaf);
  return result;
}

void ResourceTree::writeNode(uint32_t index, std::vector<uint8_t>& out, uint64_t& dirPos,
                             uint64_t& stringPos) const {
  const Node& node = nodes_[index];
  uint8_t* base = out.data();
  if (node.leaf >= 0) {
    const Leaf& leaf = leaves_[static_cast<size_t>(node.leaf)];
    std::memcpy(base + dirPos, leaf.dataEntry, 16);
    // A zero newOffsetToData keeps the OffsetToData as read.
    if (leaf.newOffsetToData != 0) set_le32(base + dirPos, leaf.newOffsetToData);
    dirPos += 16;
    return;
  }
  const uint64_t here = dirPos;
  std::memcpy(base + here, node.header, 16);
  // The header and all entry slots are reserved before recursing, so each child lands after them.
  // One type, one name and one language give 24 + 24 + 24 + 16 = 88 bytes.
  dirPos += 16 + 8 * node.children.size();
  for (size_t i = 0; i < node.children.size(); ++i) {
    const Node& child = nodes_[node.children[i]];
    uint32_t nameField = child.nameField;
    if (!child.name.empty()) {
      // Name and child offsets are relative to the directory's start; the high bit marks a name or
      // a subdirectory.
      nameField = static_cast<uint32_t>(stringPos) | HighBit;
      std::memcpy(base + stringPos, child.name.data(), child.name.size());
      stringPos += child.name.size();
    }
    const uint32_t childField = static_cast<uint32_t>(dirPos) | (child.leaf < 0 ? HighBit : 0);
    set_le32(base + here + 16 + 8 * i, nameField);
    set_le32(base + here + 16 + 8 * i + 4, childField);
    writeNode(node.children[i], out, dirPos, stringPos);
  }
}

std::vector<uint8_t> ResourceTree::writeDirectory() const {
  checkInternal(!nodes_.empty(), "resource tree not loaded");
  // Zero-filled, with the total rounded up to a multiple of 4.
  std::vector<uint8_t> out(alignUp(directorySize_ + stringSize_, 4), 0);
  uint64_t dirPos = 0;
  uint64_t stringPos = directorySize_;
  // The root is the last node read.
  writeNode(static_cast<uint32_t>(nodes_.size() - 1), out, dirPos, stringPos);
  // Both cursors must end exactly at the sizes readNode summed.
  checkInternal(dirPos == directorySize_ && stringPos == directorySize_ + stringSize_,
                "resource directory size");
  return out;
}

}  // namespace kestrelon::upx::pe
