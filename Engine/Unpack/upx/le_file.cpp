/*
 * Reads an LE program into per-table buffers and writes one back out. readLeHeader walks the chain
 * of DOS stubs to the LE header and decodes it. loadAllTables then reads each table from the
 * offset in that header, checking every length against the file, into the i-prefixed buffers and
 * their so-sizes. A user fills the o-prefixed buffers, by hand or through the takeOver methods.
 * writeLeFile then lays those buffers out back to back behind a rebuilt header.
 */
#include "le_file.h"

#include <unistd.h>

#include <cstring>

#include "byte_order.h"
#include "exceptions.h"

namespace kestrelon::upx {

namespace {

// 64 bytes cover every stub field read here, the last being the 4-byte pointer at 0x3C.
constexpr int StubProbeSize = 64;
// Bounds the walk, so stubs whose sizes add nothing or step backwards cannot loop forever.
constexpr int MaxHeadersWalked = 20;
constexpr uint32_t DosRelocationTableLimit = 0x40;  // from here on, 0x3C holds the new header

// Ties each header field to its byte offset, so decode and encode handle the same 22 fields
// through one table.
struct FieldAt {
  uint32_t LeHeader::*field;
  int offset;
};

constexpr FieldAt Fields[] = {
    {&LeHeader::memory_pages, 0x14},
    {&LeHeader::init_cs_object, 0x18},
    {&LeHeader::init_eip_offset, 0x1C},
    {&LeHeader::init_ss_object, 0x20},
    {&LeHeader::init_esp_offset, 0x24},
    {&LeHeader::memory_page_size, 0x28},
    {&LeHeader::bytes_on_last_page, 0x2C},
    {&LeHeader::fixup_size, 0x30},
    {&LeHeader::loader_size, 0x38},
    {&LeHeader::object_table_offset, 0x40},
    {&LeHeader::object_table_entries, 0x44},
    {&LeHeader::object_pagemap_offset, 0x48},
    {&LeHeader::resident_names_offset, 0x58},
    {&LeHeader::entry_table_offset, 0x5C},
    {&LeHeader::fixup_page_table_offset, 0x68},
    {&LeHeader::fixup_record_table_offset, 0x6C},
    {&LeHeader::imported_modules_name_table_offset, 0x70},
    {&LeHeader::imported_procedures_name_table_offset, 0x78},
    {&LeHeader::data_pages_offset, 0x80},
    {&LeHeader::non_resident_name_table_offset, 0x88},
    {&LeHeader::non_resident_name_table_length, 0x8C},
    {&LeHeader::automatic_data_object, 0x94},
};

// A table length that is the distance between two offsets of the header; a later table
// in front of an earlier one is a damaged file.
uint64_t distance(uint32_t from, uint32_t to, const char* what) {
  if (to < from) raiseCantUnpack(what);
  return uint64_t{to} - from;
}

}  // namespace

LeHeader LeHeader::decode(const uint8_t* raw) {
  LeHeader h{};
  std::memcpy(h.lead, raw, LeadSize);
  for (const FieldAt& f : Fields) h.*f.field = get_le32(raw + f.offset);
  return h;
}

void LeHeader::encode(uint8_t* raw) const {
  std::memset(raw, 0, HeaderBytes);
  std::memcpy(raw, lead, LeadSize);
  for (const FieldAt& f : Fields) set_le32(raw + f.offset, this->*f.field);
}

uint8_t tableByte(const std::vector<uint8_t>& table, uint64_t offset) {
  checkRange(table.size(), offset, 1);
  return table[offset];
}
uint32_t tableLe16(const std::vector<uint8_t>& table, uint64_t offset) {
  checkRange(table.size(), offset, 2);
  return get_le16(table.data() + offset);
}
uint32_t tableLe32(const std::vector<uint8_t>& table, uint64_t offset) {
  checkRange(table.size(), offset, 4);
  return get_le32(table.data() + offset);
}
void setTableLe32(std::vector<uint8_t>& table, uint64_t offset, uint32_t value) {
  checkRange(table.size(), offset, 4);
  set_le32(table.data() + offset, value);
}

bool LeFile::readLeHeader() {
  le_header_offset = 0;
  exe_start = 0;
  uint8_t buf[StubProbeSize];
  int walked = 0;
  for (;; ++walked) {
    if (walked == MaxHeadersWalked) return false;
    // An offset beyond the file ends the walk as not an LE program instead of seeking past the
    // end.
    if (le_header_offset > fif->size()) return false;
    fif->seek(le_header_offset, SEEK_SET);
    fif->readx(buf, StubProbeSize);
    if (std::memcmp(buf, "MZ", 2) == 0) {
      exe_start = le_header_offset;
      // A relocation table offset of 0x40 or more marks a stub whose 0x3C pointer, counted from
      // this stub's start, leads on; the TIPPACH bytes at 0x19 send such a stub down the size path
      // instead.
      if (get_le16(buf + 0x18) >= DosRelocationTableLimit &&
          std::memcmp(buf + 0x19, "TIPPACH", 7) != 0) {
        le_header_offset += get_le32(buf + 0x3C);
      } else {
        const uint32_t pages = get_le16(buf + 4);
        const uint32_t lastPageBytes = get_le16(buf + 2);
        if (pages == 0 && lastPageBytes == 0) return false;
        // Steps over the DOS image by its size in 512-byte pages, where a nonzero last-page count
        // replaces that page's full 512: 3 pages with 100 last bytes give 1536 + 100 - 512 = 1124,
        // and 3 pages with 0 give 1536.
        le_header_offset += int64_t{pages} * 512 + lastPageBytes - (lastPageBytes != 0 ? 512 : 0);
      }
    } else if (std::memcmp(buf, "BW", 2) == 0) {
      le_header_offset += int64_t{get_le16(buf + 4)} * 512 + get_le16(buf + 2);
    } else if (std::memcmp(buf, "LE", 2) == 0) {
      break;
    } else if (std::memcmp(buf, "PMW1", 4) == 0) {
      raiseCantUnpack("already packed with PMWLITE");
    } else {
      return false;
    }
  }
  uint8_t raw[LeHeader::HeaderBytes];
  fif->seek(le_header_offset, SEEK_SET);
  fif->readx(raw, LeHeader::HeaderBytes);
  ih = LeHeader::decode(raw);
  return true;
}

// The order matters: loadFixups reads the fixup page table and loadImage reads the page map, so
// both of those must already be loaded.
void LeFile::loadAllTables() {
  loadObjectTable();
  loadPageMap();
  loadResidentNames();
  loadEntryTable();
  loadFixupPageTable();
  loadFixups();
  loadImage();
  loadNonResidentNames();
}

uint64_t LeFile::imageLength() const {
  if (ih.memory_pages == 0) return 0;
  // 3 pages of 4096 bytes with 100 bytes on the last page give 2 x 4096 + 100 = 8292.
  return (uint64_t{ih.memory_pages} - 1) * ih.memory_page_size + ih.bytes_on_last_page;
}

std::vector<uint8_t> LeFile::readTable(int64_t position, uint64_t length, const char* what) {
  if (position < 0 || position > fif->size() ||
      length > static_cast<uint64_t>(fif->size() - position))
    raiseCantUnpack(what);
  std::vector<uint8_t> table(length);
  fif->seek(position, SEEK_SET);
  if (length != 0) fif->readx(table.data(), static_cast<int64_t>(length));
  return table;
}

void LeFile::writeTable(const std::vector<uint8_t>& table, uint64_t length) {
  // Without an output file, or with an empty table, nothing is written even when length is not 0;
  // otherwise the table must hold at least length bytes.
  if (fof == nullptr || table.empty()) return;
  checkRange(table.size(), 0, length);
  fof->write(table.data(), static_cast<int64_t>(length));
}

void LeFile::loadObjectTable() {
  soobject_table = ih.object_table_entries;
  // The loader tables' offsets count from the LE header, unlike the data pages and non-resident
  // names, which count from exe_start.
  iobject_table =
      readTable(le_header_offset + ih.object_table_offset,
                uint64_t{soobject_table} * le::ObjectEntrySize, "object table outside the file");
}

void LeFile::storeObjectTable() {
  writeTable(oobject_table, uint64_t{soobject_table} * le::ObjectEntrySize);
}

void LeFile::loadPageMap() {
  sopm_entries = ih.memory_pages;
  ipm_entries =
      readTable(le_header_offset + ih.object_pagemap_offset,
                uint64_t{sopm_entries} * le::PageMapEntrySize, "page map outside the file");
  // Only byte 3 of each 4-byte entry is checked here: flags between 0x3F and 0xC0, both excluded,
  // fail the unpack.
  for (uint64_t i = 0; i < sopm_entries; ++i) {
    const uint8_t flags = ipm_entries[i * le::PageMapEntrySize + 3];
    if (flags > le::PageFlagsLastWithData && flags < le::PageFlagsFirstWithoutData)
      raiseCantUnpack("unexpected value in page map table");
  }
}

void LeFile::storePageMap() {
  writeTable(opm_entries, uint64_t{sopm_entries} * le::PageMapEntrySize);
}

// Moves the input page map into the output slot, so it belongs after loadImage, which reads
// ipm_entries.
void LeFile::takeOverPageMap() { opm_entries = std::move(ipm_entries); }

void LeFile::loadResidentNames() {
  // The resident names run up to the entry table, so their length is the gap between the two
  // offsets.
  const uint64_t length = distance(ih.resident_names_offset, ih.entry_table_offset,
                                   "resident names behind the entry table");
  ires_names = readTable(le_header_offset + ih.resident_names_offset, length,
                         "resident names outside the file");
  sores_names = static_cast<uint32_t>(length);
}

void LeFile::storeResidentNames() { writeTable(ores_names, sores_names); }

void LeFile::takeOverResidentNames() { ores_names = std::move(ires_names); }

void LeFile::loadEntryTable() {
  const uint64_t length = distance(ih.entry_table_offset, ih.fixup_page_table_offset,
                                   "entry table behind the fixup page table");
  ientries =
      readTable(le_header_offset + ih.entry_table_offset, length, "entry table outside the file");
  soentries = static_cast<uint32_t>(length);
}

void LeFile::storeEntryTable() { writeTable(oentries, soentries); }

void LeFile::loadFixupPageTable() {
  // One 4-byte entry per page plus a closing one; sofpage_table counts entries, so the table's
  // bytes are four times that.
  const uint64_t entries = uint64_t{ih.memory_pages} + 1;
  ifpage_table = readTable(le_header_offset + ih.fixup_page_table_offset, entries * 4,
                           "fixup page table outside the file");
  sofpage_table = static_cast<uint32_t>(entries);
}

void LeFile::storeFixupPageTable() { writeTable(ofpage_table, uint64_t{sofpage_table} * 4); }

void LeFile::loadFixups() {
  // The first and last entries are offsets into the fixup records; entries of 0 and 0x120 give
  // 0x120 bytes of records.
  const uint32_t first = tableLe32(ifpage_table, 0);
  const uint32_t last = tableLe32(ifpage_table, uint64_t{sofpage_table - 1} * 4);
  const uint64_t length = distance(first, last, "fixup page table runs backwards");
  ifixups = readTable(le_header_offset + ih.fixup_record_table_offset, length,
                      "fixup records outside the file");
  sofixups = static_cast<uint32_t>(length);
}

void LeFile::storeFixups() { writeTable(ofixups, sofixups); }

void LeFile::loadImage() {
  const uint64_t pageSize = ih.memory_page_size;
  // Every page takes memory_page_size bytes of the image and the last page only bytes_on_last_page
  // of them, so that count may not exceed the page size.
  if (ih.bytes_on_last_page > pageSize)
    raiseCantUnpack("bytes on the last page exceed the page size");
  const uint64_t size = uint64_t{ih.memory_pages} * pageSize;
  if (size > MaxBufferSize) raiseCantUnpack("out of memory");
  soimage = static_cast<uint32_t>(size);
  if (size == 0) return;
  iimage.alloc(size);
  const int64_t dataPages = exe_start + int64_t{ih.data_pages_offset};
  for (uint64_t i = 0; i < sopm_entries; ++i) {
    const uint8_t* entry = ipm_entries.data() + i * le::PageMapEntrySize;
    // Pages flagged above PageFlagsLastWithData carry no file data and stay zero in the image.
    if (entry[3] > le::PageFlagsLastWithData) continue;
    const uint64_t pageNumber = get_be16(entry + 1);
    if (pageNumber == 0) raiseCantUnpack("page number 0 in page map");
    const uint64_t length = i + 1 == sopm_entries ? ih.bytes_on_last_page : pageSize;
    // Page numbers are 1-based; with 4096-byte pages, page 3 starts 8192 bytes past exe_start +
    // data_pages_offset and fills image offset i x 4096.
    const int64_t position = dataPages + static_cast<int64_t>((pageNumber - 1) * pageSize);
    if (position > fif->size() || length > static_cast<uint64_t>(fif->size() - position))
      raiseCantUnpack("page data outside the file");
    fif->seek(position, SEEK_SET);
    if (length != 0) fif->readx(iimage.view(i * pageSize, length), static_cast<int64_t>(length));
  }
}

void LeFile::storeImage() {
  if (fof == nullptr || oimage.getData() == nullptr) return;
  fof->write(oimage.view(0, soimage), soimage);
}

void LeFile::loadNonResidentNames() {
  sononres_names = ih.non_resident_name_table_length;
  // A length of 0 leaves the table empty and unread.
  if (sononres_names == 0) return;
  inonres_names = readTable(exe_start + int64_t{ih.non_resident_name_table_offset}, sononres_names,
                            "non-resident names outside the file");
}

void LeFile::storeNonResidentNames() { writeTable(ononres_names, sononres_names); }

void LeFile::takeOverNonResidentNames() { ononres_names = std::move(inonres_names); }

void LeFile::writeLeFile(OutputFile* fo, bool keepOffsets) {
  fof = fo;
  std::memcpy(oh.lead, ih.lead, LeHeader::LeadSize);
  // Offsets are summed in 64 bits and must fit the header's 32-bit fields.
  auto field = [](uint64_t v) {
    if (v > 0xFFFFFFFFu) raiseCantUnpack("LE tables too large");
    return static_cast<uint32_t>(v);
  };
  oh.memory_page_size = ih.memory_page_size;
  // Tables follow the 196-byte header back to back: 3 objects and 5 pages put the page map at 196
  // + 72 = 268 and the resident names at 268 + 20 = 288.
  oh.object_table_offset = LeHeader::HeaderBytes;
  oh.object_table_entries = soobject_table;
  oh.object_pagemap_offset =
      field(uint64_t{LeHeader::HeaderBytes} + uint64_t{le::ObjectEntrySize} * soobject_table);
  oh.resident_names_offset =
      field(uint64_t{oh.object_pagemap_offset} + uint64_t{le::PageMapEntrySize} * sopm_entries);
  oh.entry_table_offset = field(uint64_t{oh.resident_names_offset} + sores_names);
  oh.fixup_page_table_offset = field(uint64_t{oh.entry_table_offset} + soentries);
  oh.fixup_record_table_offset =
      field(uint64_t{oh.fixup_page_table_offset} + uint64_t{sofpage_table} * 4);
  const uint64_t fixupEnd = uint64_t{oh.fixup_record_table_offset} + sofixups;
  // Both import name tables get the offset of the last 3 bytes of the fixup records, which
  // therefore need at least 3 bytes.
  if (sofixups < 3) raiseInternalError("fixup records without their closing bytes");
  oh.imported_modules_name_table_offset = field(fixupEnd - 3);
  oh.imported_procedures_name_table_offset = oh.imported_modules_name_table_offset;
  oh.data_pages_offset =
      field(fixupEnd + (keepOffsets ? 0 : static_cast<uint64_t>(le_header_offset - exe_start)));
  if (ih.non_resident_name_table_length != 0) {
    oh.non_resident_name_table_offset = field(uint64_t{oh.data_pages_offset} + soimage);
    oh.non_resident_name_table_length = sononres_names;
  }
  // fixup_size spans the fixup page table and the records; loader_size runs from the object
  // table's start to the end of the fixup records.
  oh.fixup_size = field(uint64_t{sofixups} + uint64_t{sofpage_table} * 4);
  oh.loader_size =
      field(uint64_t{oh.fixup_size} + oh.fixup_page_table_offset - LeHeader::HeaderBytes);

  uint8_t raw[LeHeader::HeaderBytes];
  oh.encode(raw);
  fo->write(raw, LeHeader::HeaderBytes);
  storeObjectTable();
  storePageMap();
  storeResidentNames();
  storeEntryTable();
  storeFixupPageTable();
  storeFixups();
  storeImage();
  storeNonResidentNames();
}

}  // namespace kestrelon::upx
