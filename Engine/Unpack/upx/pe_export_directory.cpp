/*
 * load copies an export directory out of an RvaWindow into owned copies of the header, the DLL
 * name, the function, name and ordinal tables, and the forwarder strings. It records every range
 * it read and zeroes them in the source only when they form one contiguous block. writeAt then
 * lays everything out again at a new RVA: header, tables, then strings. It fixes up the pointers,
 * and its byte count must equal the `size_` that load computed.
 */
#include "pe_export_directory.h"

#include <algorithm>
#include <utility>

#include "exceptions.h"

namespace kestrelon::upx::pe {

namespace {

// Byte offsets of these fields within the PE export directory header.
enum ExportField : unsigned {
  Name = 12,
  NumberOfFunctions = 20,
  NumberOfNames = 24,
  AddressOfFunctions = 28,
  AddressOfNames = 32,
  AddressOfNameOrdinals = 36,
};

// The byte ranges a load touched, to clear them in the source when they form one block.
class AreaList {
 public:
  void add(uint64_t start, uint64_t length) { areas_.emplace_back(start, start + length); }
  // The single merged range, or an empty pair when the areas are not contiguous.
  std::pair<uint64_t, uint64_t> single() {
    // Sorted by start, a range that begins after the merged end is a gap. E.g. [100,140) and
    // [140,150) merge into [100,150), but a further [160,170) makes the result {0,0}, which load
    // treats as nothing to clear.
    std::sort(areas_.begin(), areas_.end());
    std::pair<uint64_t, uint64_t> merged = areas_.front();
    for (const auto& area : areas_) {
      if (area.first > merged.second) return {0, 0};
      merged.second = std::max(merged.second, area.second);
    }
    return merged;
  }

 private:
  std::vector<std::pair<uint64_t, uint64_t>> areas_;
};

std::string readText(const RvaWindow& source, uint64_t rva, AreaList& areas) {
  const uint64_t length = source.textLength(rva);
  // One extra byte covers the terminating zero, which writeAt also writes.
  areas.add(rva, length + 1);
  return std::string(reinterpret_cast<const char*>(source.at(rva, length)), length);
}

}  // namespace

void ExportDirectoryCopy::load(const RvaWindow& source, uint32_t rva, uint32_t size) {
  AreaList areas;
  std::memcpy(directory_, source.at(rva, DirectorySize), DirectorySize);
  areas.add(rva, DirectorySize);
  dllName_ = readText(source, get_le32(directory_ + Name), areas);

  const uint64_t functionCount = get_le32(directory_ + NumberOfFunctions);
  const uint64_t nameCount = get_le32(directory_ + NumberOfNames);
  const uint32_t functionTable = get_le32(directory_ + AddressOfFunctions);
  const uint32_t nameTable = get_le32(directory_ + AddressOfNames);
  const uint32_t ordinalTable = get_le32(directory_ + AddressOfNameOrdinals);

  // Views first: a count beyond the window fails before anything is allocated for it.
  const uint8_t* functions = source.at(functionTable, 4 * functionCount);
  const uint8_t* nameRvas = source.at(nameTable, 4 * nameCount);
  const uint8_t* ordinals = source.at(ordinalTable, 2 * nameCount);
  areas.add(functionTable, 4 * functionCount);
  areas.add(nameTable, 4 * nameCount);
  areas.add(ordinalTable, 2 * nameCount);

  functions_.resize(functionCount);
  for (uint64_t i = 0; i < functionCount; ++i) functions_[i] = get_le32(functions + 4 * i);
  names_.clear();
  for (uint64_t i = 0; i < nameCount; ++i)
    names_.push_back(readText(source, get_le32(nameRvas + 4 * i), areas));
  forwarders_.clear();
  // A function RVA inside the directory's own range is a forwarder string, not code. E.g. with rva
  // 0x5000 and size 0x200, 0x5150 is a forwarder and 0x1200 is not.
  for (uint64_t i = 0; i < functionCount; ++i) {
    const uint64_t value = functions_[i];
    if (value >= rva && value < uint64_t{rva} + size)
      forwarders_.emplace_back(i, readText(source, value, areas));
  }
  ordinals_.resize(nameCount);
  for (uint64_t i = 0; i < nameCount; ++i)
    ordinals_[i] = static_cast<uint16_t>(get_le16(ordinals + 2 * i));

  // Must match writeAt's layout byte for byte: header, three tables, then every string with its
  // zero.
  size_ = DirectorySize + dllName_.size() + 1 + 4 * functionCount + 4 * nameCount + 2 * nameCount;
  for (const auto& name : names_) size_ += name.size() + 1;
  for (const auto& forwarder : forwarders_) size_ += forwarder.second.size() + 1;

  const auto [start, end] = areas.single();
  if (end > start) std::memset(source.at(start, end - start), 0, end - start);
}

uint64_t ExportDirectoryCopy::writeAt(uint8_t* destination, uint32_t newRva) const {
  // Keeps every RVA that rvaOf produces within 32 bits.
  if (uint64_t{newRva} + size_ > 0xFFFFFFFFu) raiseCantUnpack("export directory out of range");
  uint8_t* out = destination;
  uint64_t offset = DirectorySize;
  auto rvaOf = [&](uint64_t at) { return static_cast<uint32_t>(newRva + at); };
  auto putText = [&](const std::string& text) {
    std::memcpy(out + offset, text.c_str(), text.size() + 1);
    offset += text.size() + 1;
  };

  const uint64_t functionTable = offset;
  offset += 4 * functions_.size();
  const uint64_t nameTable = offset;
  offset += 4 * names_.size();
  const uint64_t ordinalTable = offset;
  for (const uint16_t ordinal : ordinals_) {
    set_le16(out + offset, ordinal);
    offset += 2;
  }
  const uint64_t dllName = offset;
  putText(dllName_);
  for (size_t i = 0; i < names_.size(); ++i) {
    set_le32(out + nameTable + 4 * i, rvaOf(offset));
    putText(names_[i]);
  }
  // All function RVAs are copied first, and forwarder entries are then overwritten with the RVAs
  // of their relocated strings, so this order must stay.
  for (size_t i = 0; i < functions_.size(); ++i)
    set_le32(out + functionTable + 4 * i, functions_[i]);
  for (const auto& [index, text] : forwarders_) {
    set_le32(out + functionTable + 4 * index, rvaOf(offset));
    putText(text);
  }

  // Copied last so that the counts and other header fields come through unchanged, with only the
  // four pointer fields rewritten.
  std::memcpy(out, directory_, DirectorySize);
  set_le32(out + Name, rvaOf(dllName));
  set_le32(out + AddressOfFunctions, rvaOf(functionTable));
  set_le32(out + AddressOfNames, rvaOf(nameTable));
  set_le32(out + AddressOfNameOrdinals, rvaOf(ordinalTable));
  checkInternal(offset == size_, "export directory size");
  return offset;
}

}  // namespace kestrelon::upx::pe
