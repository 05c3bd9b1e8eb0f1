// Win32 PE programs and DLLs (packed-header version 12). The packed file has three sections:
// the first, named "UPX...", reserves the image; the second holds the pack header and the
// compressed image; the third the packed file's own imports, a copy of the export directory
// and the resources that were kept uncompressed. The decompressed block ends with the offset
// of the extra information: the original PE header, its section table, and the records of the
// import, relocation and resource restore steps.
#ifndef KESTRELON_UNPACK_UPX_P_W32PE_H
#define KESTRELON_UNPACK_UPX_P_W32PE_H

#include <cstdint>
#include <vector>

#include "packer.h"
#include "pe_format.h"

namespace kestrelon::upx {

class PackW32Pe : public Packer {
 public:
  using Packer::Packer;
  ~PackW32Pe() override;

  int getHandlerVersion() const override { return 12; }
  int getFormatId() const override { return UPX_F_WIN32_PE; }
  const char* getName() const override { return rtm_stub ? "rtm32/pe" : "win32/pe"; }
  bool acceptsHeaderVersion(int version) const override { return version == 12; }
  bool probeUnpack() override;
  void unpackInto(OutputFile* fo) override;

 protected:
  bool locatePeHeader();
  // The restore steps read their records at `cursor` (an offset into the decompressed block)
  // and move it past them.
  void restoreImports(uint64_t& cursor);
  void restoreRelocations(uint64_t& cursor);
  void restoreExports();
  void restoreResources(uint64_t& cursor);

 private:
  bool findPackedHeader();
  // Where the search before the second section's data starts, and where the compressed data
  // are counted from (negative for a second section within the file's first 64 bytes).
  int64_t secondSectionSearchStart() const;
  [[noreturn]] void failWithoutHeader();
  void readImage();
  void readRestoredHeaders(uint64_t& cursor);
  void unfilterCode();
  void finishHeader();
  void writeFile(OutputFile* fo, int64_t overlay);
  int64_t overlayLength() const;
  // Whether the restored file goes without base relocations (the option, for programs), and
  // whether it does in the end (also when the packed file says they were stripped).
  bool settingDropsRelocations() const;
  bool stripsRelocations() const;

  // The restored program's image (RVA minus lowest_section_rva) and the packed file's third
  // section, each a checked window onto its buffer.
  pe::RvaWindow image() { return pe::RvaWindow(obuf, lowest_section_rva, obuf.getSize()); }
  pe::RvaWindow thirdSection() {
    return pe::RvaWindow(ibuf, in_sections[2].virtualAddress(), third_size);
  }
  // A window onto the decompressed block by offset, for the extra information and the lists.
  pe::RvaWindow block() { return pe::RvaWindow(obuf, 0, obuf.getSize()); }

  int64_t pe_header_offset = 0;
  bool rtm_stub = false;
  std::vector<uint8_t> rebuilt_relocations;
  std::vector<uint8_t> rebuilt_exports;
  uint32_t icon_group_count = 0;
  uint32_t lowest_section_rva = 0;
  pe::PeHeader in_header{};
  pe::PeHeader out_header{};
  std::vector<pe::SectionHeader> in_sections;
  std::vector<pe::SectionHeader> out_sections;
  uint64_t third_size = 0;
};

}  // namespace kestrelon::upx

#endif
