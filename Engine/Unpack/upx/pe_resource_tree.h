// A PE resource directory read into a tree of three levels (type, name, language) and written
// again, directories and data entries first, depth first, then the names.
#ifndef KESTRELON_UNPACK_UPX_PE_RESOURCE_TREE_H
#define KESTRELON_UNPACK_UPX_PE_RESOURCE_TREE_H

#include <cstdint>
#include <vector>

#include "pe_format.h"

namespace kestrelon::upx::pe {

inline constexpr uint32_t GroupIconType = 14;

class ResourceTree {
 public:
  struct Leaf {
    uint32_t type;             // the type level's name-or-id field
    uint8_t dataEntry[16];     // OffsetToData (an RVA), Size, CodePage, Reserved
    uint32_t newOffsetToData;  // replacement OffsetToData, 0 for none
    uint32_t offsetToData() const { return get_le32(dataEntry); }
    uint32_t size() const { return get_le32(dataEntry + 4); }
  };

  // Checks the structure and reads the tree of the directory at `rva` of `source`. Failures:
  // "empty resource sections are not supported", "unsupported resource structure", and any
  // position outside the window. Subdirectories shared by several entries are expanded, with
  // a cap on the size of the result.
  void load(const RvaWindow& source, uint32_t rva);
  // The data entries in directory order.
  std::vector<Leaf*> leaves();
  // The rewritten directory, its size a multiple of 4.
  std::vector<uint8_t> writeDirectory() const;

 private:
  struct Node {
    uint32_t nameField = 0;
    std::vector<uint8_t> name;  // 16-bit length and UTF-16 text, when nameField names one
    uint8_t header[16] = {};    // a directory's header as read
    std::vector<uint32_t> children;
    int leaf = -1;  // index into leaves_ for a data entry
  };

  void checkStructure(uint64_t offset, int level, uint64_t& budget) const;
  uint32_t readNode(uint64_t offset, int level, uint32_t nameField, uint32_t type);
  void writeNode(uint32_t index, std::vector<uint8_t>& out, uint64_t& dirPos,
                 uint64_t& stringPos) const;
  uint8_t* at(uint64_t offset, uint64_t length) const;

  const RvaWindow* source_ = nullptr;
  uint32_t start_ = 0;
  std::vector<Node> nodes_;
  std::vector<Leaf> leaves_;
  uint64_t directorySize_ = 0;
  uint64_t stringSize_ = 0;
};

}  // namespace kestrelon::upx::pe

#endif
