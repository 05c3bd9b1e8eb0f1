// Writes a PE base relocation table: one block per 4096-byte page that holds relocations, in
// ascending page order, each entry the relocation's type and its offset within the page.
#ifndef KESTRELON_UNPACK_UPX_PE_BASE_RELOC_BUILDER_H
#define KESTRELON_UNPACK_UPX_PE_BASE_RELOC_BUILDER_H

#include <cstdint>
#include <vector>

namespace kestrelon::upx::pe {

class BaseRelocBuilder {
 public:
  explicit BaseRelocBuilder(uint64_t capacity);

  // RVAs must lie below 0x10000000 (an entry packs RVA and type into 32 bits).
  void add(uint64_t rva, uint32_t type);
  // Sorts the entries and writes the blocks. A builder without entries fails the unpack.
  std::vector<uint8_t> finish();

 private:
  std::vector<uint32_t> entries_;
};

}  // namespace kestrelon::upx::pe

#endif
