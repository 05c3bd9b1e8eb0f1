/*
 * Collects relocations as single 32-bit keys, with the RVA in the high bits and the type in the
 * low 4, then sorts them once in finish and groups them by page. Because the sort key puts RVA
 * above type, entries come out by RVA and then by type.
 */
#include "pe_base_reloc_builder.h"

#include <algorithm>

#include "byte_order.h"
#include "exceptions.h"

namespace kestrelon::upx::pe {

namespace {
constexpr uint32_t RvaLimit = 0x10000000;
constexpr uint32_t PageShift = 12;
}  // namespace

BaseRelocBuilder::BaseRelocBuilder(uint64_t capacity) {
  // The capacity comes from counts in the packed data; the entries themselves prove it.
  entries_.reserve(std::min<uint64_t>(capacity, 1u << 20));
}

void BaseRelocBuilder::add(uint64_t rva, uint32_t type) {
  // The 0x10000000 bound leaves room to shift the RVA left by 4; types need 4 bits.
  if (rva >= RvaLimit || type > 15) raiseCantUnpack("relocation out of range");
  entries_.push_back(static_cast<uint32_t>(rva) << 4 | type);
}

std::vector<uint8_t> BaseRelocBuilder::finish() {
  checkInternal(!entries_.empty(), "no relocations");
  std::sort(entries_.begin(), entries_.end());
  std::vector<uint8_t> table;
  size_t blockStart = 0;
  uint32_t blockPage = 0;
  uint32_t blockEntries = 0;
  auto closeBlock = [&] {
    // An odd entry count gets a 2-byte zero pad, so each block size is a multiple of 4. E.g. RVAs
    // 0x1004 and 0x1010 (type 3) make a block of 8+2+2 = 12 bytes, and a lone 0x2008 makes 8+2+2 =
    // 12 after padding.
    if (blockEntries % 2 != 0) table.insert(table.end(), 2, 0);
    // Block size goes in the second header word; the first holds the page RVA written when the
    // block opened.
    set_le32(table.data() + blockStart + 4, static_cast<uint32_t>(table.size() - blockStart));
  };
  for (const uint32_t entry : entries_) {
    const uint32_t rva = entry >> 4;
    const uint32_t page = rva >> PageShift;
    if (table.empty() || page != blockPage) {
      if (!table.empty()) closeBlock();
      blockStart = table.size();  // blocks are closed at a multiple of 4
      blockPage = page;
      blockEntries = 0;
      table.resize(blockStart + 8);
      set_le32(table.data() + blockStart, page << PageShift);
    }
    const uint32_t value = (entry & 0xF) << 12 | (rva & 0xFFF);
    table.push_back(static_cast<uint8_t>(value));
    table.push_back(static_cast<uint8_t>(value >> 8));
    ++blockEntries;
  }
  closeBlock();
  return table;
}

}  // namespace kestrelon::upx::pe
