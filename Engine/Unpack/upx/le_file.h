// Programs in the linear executable (LE) format of 32-bit DOS extenders, as the Watcom tools
// build them: finds the LE header behind the DOS stubs, reads every loader table and the image
// pages into buffers of their own, and writes a new LE file from the output buffers that its
// user fills. Every offset and length comes from the file and is checked before use.
#ifndef KESTRELON_UNPACK_UPX_LE_FILE_H
#define KESTRELON_UNPACK_UPX_LE_FILE_H

#include <cstdint>
#include <vector>

#include "file.h"
#include "mem_buffer.h"

namespace kestrelon::upx {

// The fields of the 196-byte LE header that are read or written; the rest is written as 0.
struct LeHeader {
  static constexpr int HeaderBytes = 196;
  static constexpr int LeadSize = 20;  // signature up to the module flags, kept as a block

  uint8_t lead[LeadSize];
  uint32_t memory_pages;
  uint32_t init_cs_object;
  uint32_t init_eip_offset;
  uint32_t init_ss_object;
  uint32_t init_esp_offset;
  uint32_t memory_page_size;
  uint32_t bytes_on_last_page;
  uint32_t fixup_size;
  uint32_t loader_size;
  uint32_t object_table_offset;
  uint32_t object_table_entries;
  uint32_t object_pagemap_offset;
  uint32_t resident_names_offset;
  uint32_t entry_table_offset;
  uint32_t fixup_page_table_offset;
  uint32_t fixup_record_table_offset;
  uint32_t imported_modules_name_table_offset;
  uint32_t imported_procedures_name_table_offset;
  uint32_t data_pages_offset;               // from exe_start
  uint32_t non_resident_name_table_offset;  // from exe_start
  uint32_t non_resident_name_table_length;
  uint32_t automatic_data_object;

  static LeHeader decode(const uint8_t* raw);
  void encode(uint8_t* raw) const;
};

// Object table entries (24 bytes) and page map entries (4 bytes).
namespace le {
inline constexpr uint32_t ObjectEntrySize = 24;
inline constexpr uint32_t ObjectVirtualSize = 0;
inline constexpr uint32_t ObjectPageMapIndex = 12;
inline constexpr uint32_t ObjectPageCount = 16;
inline constexpr uint32_t ObjectReserved = 20;  // the flat base while a handler works
inline constexpr uint32_t PageMapEntrySize = 4;
inline constexpr uint8_t PageFlagsLastWithData = 0x3F;
inline constexpr uint8_t PageFlagsFirstWithoutData = 0xC0;
}  // namespace le

// Range-checked reads and writes of a table's bytes; a position outside fails the unpack.
uint32_t tableLe32(const std::vector<uint8_t>& table, uint64_t offset);
uint32_t tableLe16(const std::vector<uint8_t>& table, uint64_t offset);
uint8_t tableByte(const std::vector<uint8_t>& table, uint64_t offset);
void setTableLe32(std::vector<uint8_t>& table, uint64_t offset, uint32_t value);

class LeFile {
 public:
  explicit LeFile(InputFile* f) : fif(f) {}
  LeFile(const LeFile&) = delete;
  LeFile& operator=(const LeFile&) = delete;
  virtual ~LeFile() = default;

  // Walks the DOS stubs to the LE header and reads it; false when the file is no LE program.
  virtual bool readLeHeader();
  // Writes the header and every output table; `keepOffsets` leaves the data pages offset as
  // counted from the LE header.
  virtual void writeLeFile(OutputFile* fo, bool keepOffsets);

  virtual void loadObjectTable();
  virtual void storeObjectTable();
  virtual void loadFixupPageTable();
  virtual void storeFixupPageTable();
  virtual void loadPageMap();
  virtual void storePageMap();
  virtual void takeOverPageMap();
  virtual void restorePageMap() { takeOverPageMap(); }
  virtual void loadResidentNames();
  virtual void storeResidentNames();
  virtual void takeOverResidentNames();
  virtual void restoreResidentNames() { takeOverResidentNames(); }
  virtual void loadNonResidentNames();
  virtual void storeNonResidentNames();
  virtual void takeOverNonResidentNames();
  virtual void restoreNonResidentNames() { takeOverNonResidentNames(); }
  virtual void loadEntryTable();
  virtual void storeEntryTable();
  virtual void loadFixups();
  virtual void storeFixups();
  virtual void loadImage();
  virtual void storeImage();

  // Every load, in the order the tables stand in the file's header.
  void loadAllTables();

  // The image's length by the header `ih`: 0 without pages, else (pages - 1) x page size +
  // bytes on the last page; 64-bit, so hostile counts cannot wrap it.
  uint64_t imageLength() const;

  int64_t leHeaderOffset() const { return le_header_offset; }
  int64_t exeStart() const { return exe_start; }
  const LeHeader& inputHeader() const { return ih; }

 protected:
  // Reads exactly `length` bytes at `position` into a fresh table, after checking that they
  // lie inside the file.
  std::vector<uint8_t> readTable(int64_t position, uint64_t length, const char* what);
  void writeTable(const std::vector<uint8_t>& table, uint64_t length);

  InputFile* fif;
  OutputFile* fof = nullptr;
  int64_t le_header_offset = 0;
  int64_t exe_start = 0;
  LeHeader ih{};
  LeHeader oh{};

  std::vector<uint8_t> iobject_table, oobject_table;
  std::vector<uint8_t> ifpage_table, ofpage_table;
  std::vector<uint8_t> ipm_entries, opm_entries;
  std::vector<uint8_t> ires_names, ores_names;
  std::vector<uint8_t> ifixups, ofixups;
  std::vector<uint8_t> inonres_names, ononres_names;
  MemBuffer iimage, oimage;
  std::vector<uint8_t> ientries, oentries;

  uint32_t soobject_table = 0;
  uint32_t sofpage_table = 0;
  uint32_t sopm_entries = 0;
  uint32_t sores_names = 0;
  uint32_t sofixups = 0;
  uint32_t sononres_names = 0;
  uint32_t soimage = 0;
  uint32_t soentries = 0;
};

}  // namespace kestrelon::upx

#endif
