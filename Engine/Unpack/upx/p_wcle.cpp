/*
 * Unpacks Watcom LE programs. The probe looks for the pack header at the start of the input's data
 * pages. unpackInto first checks the page size, then decompresses the block into oimage and reads
 * the trailer behind it. The trailer's object table gets flat bases in its reserved words, and the
 * entry and stack addresses are turned into object and offset pairs. Code unfiltering and the
 * fixup, entry, page-map and name restores all rely on those flat bases, so the reserved words are
 * zeroed only after all of them have run. Last, the trimmed image and its tables are written,
 * followed by any overlay.
 */
#include "p_wcle.h"

#include <algorithm>

#include "byte_order.h"
#include "exceptions.h"
#include "filter.h"

namespace kestrelon::upx {

namespace {

constexpr uint64_t HeaderSearchLength = 256;
constexpr uint64_t ImageSlack = 512;
// Fixup source offsets are 16-bit fields, so no page may be larger.
constexpr uint32_t LargestPageSize = 0x10000;

// The mask rounds correctly only for a power-of-two page size, which unpackInto checks. For
// example, 5000 with pages of 4096 gives 8192.
uint64_t roundUp(uint64_t value, uint64_t pageSize) {
  return (value + pageSize - 1) & ~(pageSize - 1);
}

// Gives each of the `n` objects its flat base in its reserved word: the running sum of the
// virtual sizes, each rounded up to the page size. Returns the sum of their page counts.
uint64_t assignFlatBases(std::vector<uint8_t>& objects, uint32_t n, uint32_t pageSize) {
  uint64_t base = 0;
  uint64_t pages = 0;
  for (uint64_t k = 0; k < n; ++k) {
    const uint64_t entry = k * le::ObjectEntrySize;
    // Only bases that are about to be stored are checked; the sum after the last object is never
    // stored. Example with pages of 0x1000: virtual sizes 0x1800 and 0x100 give bases 0 and
    // 0x2000.
    if (base > 0xFFFFFFFFu) raiseCantUnpack("object table damaged: objects beyond 4 GiB");
    setTableLe32(objects, entry + le::ObjectReserved, static_cast<uint32_t>(base));
    base += roundUp(tableLe32(objects, entry + le::ObjectVirtualSize), pageSize);
    pages += tableLe32(objects, entry + le::ObjectPageCount);
  }
  return pages;
}

uint32_t flatBaseIn(const std::vector<uint8_t>& objects, uint32_t object) {
  return tableLe32(objects, uint64_t{object - 1} * le::ObjectEntrySize + le::ObjectReserved);
}

}  // namespace

// The Watcom LE setting: keep the packed file's offsets and write no stub.
bool PackWcle::keepOffsets() const { return opt->format.flagE; }

uint32_t PackWcle::flatBase(uint32_t object) const { return flatBaseIn(oobject_table, object); }

ObjectAddress PackWcle::objectOfAddress(const std::vector<uint8_t>& objects, uint32_t n,
                                        uint32_t address) {
  // Walking down picks the highest-numbered object at or below the address, so among objects
  // sharing a base the last one wins. Example: bases 0, 0x2000 and 0x3000 with address 0x2100 give
  // object 2, offset 0x100.
  for (uint32_t k = n; k >= 2; --k) {
    const uint32_t base = flatBaseIn(objects, k);
    if (base <= address) return {k, address - base};
  }
  // Object 1 always has flat base 0, so the offset is the address itself.
  return {1, address};
}

bool PackWcle::probeUnpack() {
  if (!readLeHeader()) return false;
  // The search covers at most the first 256 bytes of the data pages, or the whole image if it is
  // shorter.
  const uint64_t length = std::min(imageLength(), HeaderSearchLength);
  return readPackedHeader(static_cast<int>(length), exe_start + int64_t{ih.data_pages_offset});
}

void PackWcle::loadObjectTable() {
  LeFile::loadObjectTable();
  // The objects' page counts must add up to the header's page total.
  if (assignFlatBases(iobject_table, soobject_table, ih.memory_page_size) != ih.memory_pages)
    raiseCantUnpack("bad page number");
}

void PackWcle::takeOverPageMap() {
  // Each page maps to itself: entry i gets page number i+1, big-endian, from its second byte.
  sopm_entries = oh.memory_pages;
  opm_entries.assign(uint64_t{sopm_entries} * le::PageMapEntrySize, 0);
  for (uint64_t i = 0; i < sopm_entries; ++i) {
    uint8_t* entry = opm_entries.data() + i * le::PageMapEntrySize;
    set_be16(entry + 1, static_cast<uint32_t>(i + 1));
  }
}

void PackWcle::copyLeStub(OutputFile* fo) {
  if (!keepOffsets()) copyStubTo(fi, fo, le_header_offset);
}

// The trailer is read backwards from the block's end. From version 11 on, eip sits at u-9 and esp
// at u-13, and the call-trick byte comes from the pack header. Earlier versions keep that byte at
// u-6 and eip at u-13. Their esp sits at u-17 for version 10, and otherwise comes from the input
// header. Version 12 adds a byte just before the object table, which is why the lead is 1.
PackWcle::Trailer PackWcle::readTrailer() const {
  const uint64_t u = ph.u_len;
  const uint8_t* block = oimage.getData();
  if (u < 17) raiseCantUnpack("trailer damaged");
  Trailer t{};
  t.objectCount = block[u - 1];
  t.imageLength = get_le32(block + u - 5);
  if (ph.version >= 11) {
    t.eip = get_le32(block + u - 9);
    t.esp = get_le32(block + u - 13);
    t.callTrickByte = static_cast<uint8_t>(ph.filter_cto);
  } else {
    t.callTrickByte = block[u - 6];
    t.eip = get_le32(block + u - 13);
    t.esp = ph.version == 10 ? get_le32(block + u - 17) : ih.init_esp_offset;
  }
  const uint64_t tableEnd = u - (ph.version == 10 ? 17 : 13);
  const uint64_t tableLength = uint64_t{t.objectCount} * le::ObjectEntrySize;
  const uint64_t lead = ph.version >= 12 ? 1 : 0;
  if (t.objectCount == 0) raiseCantUnpack("trailer damaged: no objects");
  // The object table, its lead byte and the flat image must all fit before tableEnd without
  // wrapping.
  if (tableLength + lead > tableEnd || t.imageLength > tableEnd - tableLength - lead)
    raiseCantUnpack("trailer damaged");
  t.objectTableStart = tableEnd - tableLength;
  return t;
}

void PackWcle::restoreImage() {
  // Casting to 32 bits turns a negative offset into a large one, which the next check rejects.
  const uint64_t start = uint64_t{static_cast<uint32_t>(ph.buf_offset)} + ph.getPackHeaderSize();
  if (start > iimage.getSize()) raiseCantUnpack("compressed data outside the image");
  oimage.alloc(uint64_t{ph.u_len} + ImageSlack);
  decompressBlock(iimage.view(start, 0), iimage.getSize() - start, oimage.getData(),
                  oimage.getSize());
  flatImageLength_ = get_le32(oimage.view(ph.u_len - 5, 4));
  soimage = flatImageLength_;
  // Integer division drops a partial last page; for example, 0x3800 bytes with pages of 0x1000
  // give 3 pages.
  oh.memory_pages = flatImageLength_ / ih.memory_page_size;
  // Tiny pages would make the rebuilt per-page tables many times larger than the image.
  if ((uint64_t{oh.memory_pages} + 1) * le::PageMapEntrySize > MaxBufferSize)
    raiseCantUnpack("out of memory");
  oh.memory_page_size = ih.memory_page_size;
}

void PackWcle::restoreObjectTable() {
  const Trailer t = readTrailer();
  const uint8_t* table = oimage.getData() + t.objectTableStart;
  oobject_table.assign(table, table + uint64_t{t.objectCount} * le::ObjectEntrySize);
  soobject_table = t.objectCount;
  // This is the lead byte that readTrailer allowed for in version 12.
  if (ph.version >= 12) oh.automatic_data_object = table[-1];
  // The flat bases must be in place before objectOfAddress and flatBase read them.
  assignFlatBases(oobject_table, soobject_table, ih.memory_page_size);
  const ObjectAddress code = objectOfAddress(oobject_table, soobject_table, t.eip);
  const ObjectAddress stack = objectOfAddress(oobject_table, soobject_table, t.esp);
  oh.init_cs_object = code.object;
  oh.init_eip_offset = code.offset;
  oh.init_ss_object = stack.object;
  oh.init_esp_offset = stack.offset;
  callTrickByte_ = t.callTrickByte;
}

void PackWcle::unfilterCode() {
  if (ph.filter == 0) return;
  const uint32_t base = flatBase(oh.init_cs_object);
  const uint64_t pages = tableLe32(
      oobject_table, uint64_t{oh.init_cs_object - 1} * le::ObjectEntrySize + le::ObjectPageCount);
  // The code object's full pages are unfiltered, with its flat base as the filter's start address.
  const uint64_t length = pages * ih.memory_page_size;
  if (length > 0xFFFFFFFFu) raiseCantUnpack("code object too large");
  Filter filter(ph.level);
  filter.init(ph.filter, base);
  filter.cto = callTrickByte_;
  if (!filter.unfilter(oimage.view(base, length), static_cast<uint32_t>(length), false))
    raiseFilterProblem();
}

void PackWcle::restoreFixupPageTable() {
  sofpage_table = oh.memory_pages + 1;
  ofpage_table.assign(uint64_t{sofpage_table} * 4, 0);
}

// Each bundle starts with a count byte and a type byte. Type 0 takes two bytes. A type 3 bundle
// must name object 1 and holds five-byte entries: a flag byte, then a 32-bit flat offset. The
// first entry's address picks the object for the whole bundle, and every offset is rebased to it.
// Example: object 2 at base 0x2000 turns 0x2100 into 0x100.
void PackWcle::restoreEntryTable() {
  std::vector<uint8_t> table = std::move(ientries);
  uint64_t pos = 0;
  for (;;) {
    const uint32_t count = tableByte(table, pos);
    if (count == 0) break;
    const uint32_t type = tableByte(table, pos + 1);
    if (type == 0) {
      pos += 2;
      continue;
    }
    if (type != 3) raiseCantUnpack("unsupported bundle type in entry table");
    if (tableLe16(table, pos + 2) != 1) raiseCantUnpack("corrupted entry found");
    const uint64_t entries = pos + 4;
    const ObjectAddress first =
        objectOfAddress(oobject_table, soobject_table, tableLe32(table, entries + 1));
    const uint32_t base = flatBase(first.object);
    checkRange(table.size(), pos + 2, 2);
    set_le16(table.data() + pos + 2, first.object);
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t offset = entries + i * 5 + 1;
      setTableLe32(table, offset, tableLe32(table, offset) - base);
    }
    pos = entries + uint64_t{count} * 5;
  }
  // Truncating at pos+1 keeps the terminating zero count byte.
  table.resize(pos + 1);
  soentries = static_cast<uint32_t>(table.size());
  oentries = std::move(table);
}

void PackWcle::unpackInto(OutputFile* fo) {
  const uint32_t pageSize = ih.memory_page_size;
  // The page size must be a nonzero power of two no larger than 0x10000.
  if (pageSize == 0 || (pageSize & (pageSize - 1)) != 0 || pageSize > LargestPageSize)
    raiseCantUnpack("bad page size");
  copyLeStub(fo);
  loadAllTables();

  restoreImage();
  restoreObjectTable();
  unfilterCode();
  restoreFixupPageTable();
  restoreFixups();
  restoreEntryTable();
  restorePageMap();
  restoreResidentNames();
  restoreNonResidentNames();
  // All restore steps are done with the flat bases, so the reserved words are cleared before
  // writing.
  for (uint64_t k = 0; k < soobject_table; ++k)
    setTableLe32(oobject_table, k * le::ObjectEntrySize + le::ObjectReserved, 0);

  const uint8_t* image = oimage.getData();
  while (soimage > 0 && image[soimage - 1] == 0) --soimage;
  // Trailing zeros are trimmed first; for example, 0x2345 bytes with pages of 0x1000 leave 0x345
  // on the last page.
  oh.bytes_on_last_page = soimage % pageSize;
  writeLeFile(fo, keepOffsets());

  // The overlay is what follows the non-resident name table, which comes after the input's data
  // pages.
  const int64_t overlay =
      file_size - int64_t{ih.non_resident_name_table_length} -
      (static_cast<int64_t>(imageLength()) + exe_start + int64_t{ih.data_pages_offset});
  if (overlay < 0) raiseCantUnpack("file damaged: image beyond the end of the file");
  noteOverlay(overlay);
  // The image buffer is never empty, even when the trimmed image is.
  copyOverlayTo(fo, overlay, oimage, oimage.getSize(), true);
}

}  // namespace kestrelon::upx
