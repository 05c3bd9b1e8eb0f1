// The restore steps of the Win32 PE handler: imports, base relocations, exports, resources.
#include <cstring>

#include "exceptions.h"
#include "p_w32pe.h"
#include "pe_base_reloc_builder.h"
#include "pe_export_directory.h"
#include "pe_resource_tree.h"

namespace kestrelon::upx {

using namespace pe;

namespace {

enum ImportTag : uint8_t { TagEnd = 0x00, TagByName = 0x01, TagByOrdinal = 0xFF };
constexpr uint32_t OrdinalFlag = 0x80000000u;
constexpr unsigned DescriptorSize = 20;
constexpr unsigned DescriptorName = 12;
constexpr unsigned DescriptorFirstThunk = 16;

enum RelocationType : uint32_t { RelHigh = 1, RelLow = 2, RelHighLow = 3 };
constexpr uint8_t RelFlagLists = 0x06;
constexpr uint8_t RelFlagLow = 0x04;

void copyText(const RvaWindow& to, uint64_t rva, const uint8_t* text, uint64_t lengthWithNul) {
  std::memcpy(to.at(rva, lengthWithNul), text, lengthWithNul);
}

// Steps over one import item at `p` of the block and returns its tag.
uint8_t skipItem(const RvaWindow& block, uint64_t& p) {
  const uint8_t tag = *block.at(p++, 1);
  if (tag == TagByName)
    p += block.textLength(p) + 1;
  else if (tag == TagByOrdinal)
    p += 2;
  else if (tag != TagEnd)
    p += 4;
  return tag;
}

// The import list of the packed block, written back into the image: per DLL its descriptor's
// name and first thunk, then one thunk per item. Where the block names a name area, the DLL
// names go there one after another, followed by the hint/name entries; otherwise each text goes
// where the image's own pointers say.
struct ImportRestore {
  RvaWindow blk;
  RvaWindow img;
  RvaWindow third;
  uint64_t packedImports = 0;
  uint64_t lowestSectionRva = 0;
  uint64_t dllNameArea = 0;
  uint64_t dllNamePos = 0;
  uint64_t hintNamePos = 0;

  // The DLL names' length with their terminators.
  uint64_t namesLength(uint64_t listStart) const {
    uint64_t length = 0;
    for (uint64_t p = listStart;;) {
      const uint32_t nameOffset = blk.get32(p);
      if (nameOffset == 0) return length;
      length += third.textLength(packedImports + nameOffset) + 1;
      p += 8;
      while (skipItem(blk, p) != TagEnd) {
      }
    }
  }

  // One DLL's entry at `p` of the block, into the descriptor at `descriptor`.
  void restoreDll(uint64_t& p, uint64_t descriptor) {
    const uint32_t nameOffset = blk.get32(p);
    const uint64_t iat = uint64_t{blk.get32(p + 4)} + lowestSectionRva;
    p += 8;
    const uint64_t nameRva = packedImports + nameOffset;
    const uint64_t nameLength = third.textLength(nameRva) + 1;
    const uint8_t* name = third.at(nameRva, nameLength);
    if (dllNameArea != 0) {
      img.set32(descriptor + DescriptorName, static_cast<uint32_t>(dllNamePos));
      copyText(img, dllNamePos, name, nameLength);
      dllNamePos += nameLength;
    } else {
      copyText(img, img.get32(descriptor + DescriptorName), name, nameLength);
    }
    img.set32(descriptor + DescriptorFirstThunk, static_cast<uint32_t>(iat));
    restoreThunks(p, iat);
  }

  // The DLL's items, one thunk each from `iat` on, closed by a zero thunk.
  void restoreThunks(uint64_t& p, uint64_t iat) {
    uint64_t slot = iat;
    for (;; slot += 4) {
      const uint64_t operand = p + 1;
      const uint8_t tag = skipItem(blk, p);
      if (tag == TagEnd) break;
      if (tag == TagByName) {
        restoreByName(operand, slot);
      } else if (tag == TagByOrdinal) {
        img.set32(slot, OrdinalFlag + blk.get16(operand));
      } else {
        const uint32_t value = third.get32(packedImports + blk.get32(operand));
        checkInternal((value & OrdinalFlag) != 0, "stored import is no ordinal");
        img.set32(slot, value);
      }
    }
    img.set32(slot, 0);
  }

  // An import by name: its hint/name entry, and the thunk that points at it.
  void restoreByName(uint64_t operand, uint64_t slot) {
    const uint64_t length = blk.textLength(operand) + 1;
    const uint8_t* text = blk.at(operand, length);
    if (dllNameArea == 0) {
      copyText(img, uint64_t{img.get32(slot)} + 2, text, length);
      return;
    }
    // A hint/name entry starts at an even offset; moving back shares the previous name's
    // terminator with the first hint byte.
    if ((hintNamePos - lowestSectionRva) & 1) --hintNamePos;
    copyText(img, hintNamePos + 2, text, length);
    img.set32(slot, static_cast<uint32_t>(hintNamePos));
    hintNamePos += 2 + length;
  }
};

}  // namespace

void PackW32Pe::restoreImports(uint64_t& cursor) {
  if (out_header.dirRva(ImportDirectory) == 0) return;
  ImportRestore restore{block(), image(), thirdSection()};
  const uint64_t listStart = restore.blk.get32(cursor);
  restore.dllNameArea = restore.blk.get32(cursor + 4);
  cursor += 8;
  // The DLL names live in the packed file's import area, by offset from its directory.
  restore.packedImports = in_header.dirRva(ImportDirectory);
  restore.lowestSectionRva = lowest_section_rva;

  restore.dllNamePos = restore.dllNameArea;
  restore.hintNamePos = restore.dllNameArea + ((restore.namesLength(listStart) + 1) & ~uint64_t{1});
  uint64_t descriptor = out_header.dirRva(ImportDirectory);
  for (uint64_t p = listStart; restore.blk.get32(p) != 0; descriptor += DescriptorSize)
    restore.restoreDll(p, descriptor);
}

void PackW32Pe::restoreRelocations(uint64_t& cursor) {
  const uint32_t rva = out_header.dirRva(BaseRelocationDirectory);
  const uint32_t size = out_header.dirSize(BaseRelocationDirectory);
  if (rva == 0 || size == 0 || out_header.relocsStripped()) return;
  const RvaWindow img = image();
  if (size == 8) {
    // One empty block.
    uint8_t* block8 = img.at(rva, 8);
    set_le32(block8, 0);
    set_le32(block8 + 4, 8);
    return;
  }
  const RvaWindow blk = block();
  const uint64_t dataOffset = blk.get32(cursor);
  const uint8_t flags = *blk.at(cursor + 4, 1);
  cursor += 5;

  const uint8_t* stream = obuf.view(dataOffset, 0);
  const uint8_t* end = obuf.getData() + obuf.getSize();
  const uint32_t count = decodeRelocations(&stream, end, obuf.getData(), obuf.getSize(), true);
  uint64_t listPos = static_cast<uint64_t>(stream - obuf.getData());

  BaseRelocBuilder builder(count);
  auto addList = [&](uint32_t type) {
    for (;;) {
      const uint64_t value = blk.get32(listPos);
      listPos += 4;
      if (value == 0) break;
      builder.add(value + lowest_section_rva, type);
    }
  };
  if (flags & RelFlagLists) addList((flags & RelFlagLow) ? RelLow : RelHigh);
  if ((flags & RelFlagLists) == RelFlagLists) addList(RelHigh);

  // Relocated words were stored big-endian (now swapped back) and relative to the image.
  const uint32_t delta = out_header.get32(ImageBase) + lowest_section_rva;
  for (const uint32_t p : relocationTable()) {
    uint8_t* word = obuf.view(p, 4);
    set_le32(word, get_le32(word) + delta);
    builder.add(uint64_t{p} + lowest_section_rva, RelHighLow);
  }
  rebuilt_relocations = builder.finish();

  if (settingDropsRelocations()) {
    std::memset(img.at(rva, size), 0, size);
    out_header.setDir(BaseRelocationDirectory, 0, 0);
    rebuilt_relocations.clear();
  } else {
    std::memcpy(img.at(rva, rebuilt_relocations.size()), rebuilt_relocations.data(),
                rebuilt_relocations.size());
  }
  relocs.clear();
  out_header.setDirSize(BaseRelocationDirectory, static_cast<uint32_t>(rebuilt_relocations.size()));
}

void PackW32Pe::restoreExports() {
  const uint32_t rva = out_header.dirRva(ExportDirectory);
  if (out_header.dirSize(ExportDirectory) == 0 || rva == in_header.dirRva(ExportDirectory)) return;
  if (alignUp(in_header.dirSize(ExportDirectory), 4) == 0) {
    rebuilt_exports.clear();
    return;
  }
  ExportDirectoryCopy copy;
  copy.load(thirdSection(), in_header.dirRva(ExportDirectory), in_header.dirSize(ExportDirectory));
  const uint64_t length = alignUp(copy.size(), 4);
  uint8_t* destination = image().at(rva, length);
  rebuilt_exports.assign(length, 0);
  copy.writeAt(rebuilt_exports.data(), rva);
  std::memcpy(destination, rebuilt_exports.data(), length);
}

void PackW32Pe::restoreResources(uint64_t& cursor) {
  if (out_header.dirSize(ResourceDirectory) == 0) return;
  icon_group_count = block().get16(cursor);
  cursor += 2;
  const uint32_t packedDirectory = in_header.dirRva(ResourceDirectory);
  const RvaWindow third = thirdSection();
  const RvaWindow img = image();
  ResourceTree tree;
  tree.load(third, packedDirectory);
  for (ResourceTree::Leaf* leaf : tree.leaves()) {
    const uint64_t data = leaf->offsetToData();
    // Data at or below the directory were compressed with the image and are in place.
    if (data <= packedDirectory) continue;
    const uint32_t restored = third.get32(data - 4);
    leaf->newOffsetToData = restored;
    const uint64_t length = alignUp(leaf->size(), 4);
    std::memcpy(img.at(restored, length), third.at(data, length), length);
    if (icon_group_count != 0 && leaf->type == GroupIconType) {
      img.set16(uint64_t{restored} + 4, icon_group_count);
      icon_group_count = 0;
    }
  }
  const std::vector<uint8_t> directory = tree.writeDirectory();
  const uint32_t rva = out_header.dirRva(ResourceDirectory);
  // The image still holding a directory of entries means it needs none rebuilt.
  if (img.get32(uint64_t{rva} + 12) == 0)
    std::memcpy(img.at(rva, directory.size()), directory.data(), directory.size());
}

}  // namespace kestrelon::upx
