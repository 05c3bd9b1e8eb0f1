#include "p_w32pe.h"

#include <unistd.h>

#include <algorithm>

#include "byte_order.h"
#include "exceptions.h"
#include "filter.h"
#include "mem_buffer.h"

namespace kestrelon::upx {

using namespace pe;

namespace {

constexpr int DosHeaderLength = 64;
constexpr int MaxHeaderWalk = 20;
constexpr int HeaderSearchLength = 1024;
constexpr int64_t HeaderSearchLead = 64;
constexpr int64_t RtmStubOffset = 512;
constexpr uint64_t ImageSlack = 512;
// Nothing this handler writes may exceed the input size limit of the unpack entry.
constexpr uint64_t MaxOutputSize = MaxFileSize;

// The start of the packed file's decompressor: twice in the loader means a loader that was
// tampered with after packing.
constexpr uint8_t LoaderSignature[] = {0x8B, 0x1E, 0x83, 0xEE, 0xFC, 0x11, 0xDB};

}  // namespace

PackW32Pe::~PackW32Pe() = default;

bool PackW32Pe::locatePeHeader() {
  pe_header_offset = 0;
  for (int walked = 0;; ++walked) {
    if (walked == MaxHeaderWalk) return false;
    uint8_t h[DosHeaderLength];
    fi->seek(pe_header_offset, SEEK_SET);
    fi->readx(h, DosHeaderLength);
    if (h[0] == 'M' && h[1] == 'Z') {
      if (get_le16(h + 0x18) >= 0x40) {
        pe_header_offset += get_le32_signed(h + 0x3C);
      } else {
        // A bound DOS program: step over its image to what follows.
        const uint32_t lastPage = get_le16(h + 2);
        pe_header_offset += int64_t{get_le16(h + 4)} * 512 + lastPage - (lastPage != 0 ? 512 : 0);
      }
    } else if (std::memcmp(h, "PE\0\0", 4) == 0) {
      break;
    } else {
      return false;
    }
  }
  fi->seek(pe_header_offset, SEEK_SET);
  fi->readx(in_header.bytes, PeHeaderSize);
  uint8_t stub[6];
  fi->seek(RtmStubOffset, SEEK_SET);
  fi->readx(stub, sizeof stub);
  rtm_stub = std::memcmp(stub, "32STUB", 6) == 0;
  return true;
}

bool PackW32Pe::findPackedHeader() {
  // The header lies just before the second section's data; the third section is the
  // fall-back. A second section that starts within those 64 bytes gives a negative place,
  // and then the search reads on from where the input stands, after the section table.
  return readPackedHeader(HeaderSearchLength, secondSectionSearchStart()) ||
         readPackedHeader(HeaderSearchLength, in_sections[2].pointerToRawData());
}

int64_t PackW32Pe::secondSectionSearchStart() const {
  return int64_t{in_sections[1].pointerToRawData()} - HeaderSearchLead;
}

void PackW32Pe::failWithoutHeader() {
  uint8_t code[256] = {};
  bool readable = true;
  try {
    const int64_t entry = int64_t{in_header.get32(AddressOfEntryPoint)} -
                          in_sections[1].virtualAddress() + in_sections[1].pointerToRawData();
    fi->seek(entry, SEEK_SET);
    fi->read(code, sizeof code);
  } catch (const IOException&) {
    readable = false;
  }
  if (readable) {
    const int n = static_cast<int>(sizeof code);
    const int k = static_cast<int>(sizeof LoaderSignature);
    const int first = find(code, n, LoaderSignature, k);
    if (first >= 0 && find(code + first + k, n - first - k, LoaderSignature, k) >= 0)
      raiseCantUnpack("file is modified/hacked/protected; take care!!!");
  }
  raiseCantUnpack("file is possibly modified/hacked/protected; take care!");
}

bool PackW32Pe::probeUnpack() {
  if (!locatePeHeader()) return false;
  const uint32_t sections = in_header.sectionCount();
  in_sections.assign(sections, SectionHeader{});
  fi->seek(pe_header_offset + PeHeaderSize, SEEK_SET);
  fi->readx(in_sections.data(), int64_t{sections} * SectionHeaderSize);
  if (sections < 3) return false;

  const uint32_t entry = in_header.get32(AddressOfEntryPoint);
  const bool looksPacked = sections == 3 && (in_header.dirSize(ReservedDirectory) != 0 ||
                                             entry > in_sections[1].virtualAddress());
  const bool found = std::memcmp(in_sections[0].bytes, "UPX", 3) == 0 && findPackedHeader();
  if (!looksPacked) return false;
  if (found) return true;
  if (entry >= in_sections[2].virtualAddress()) return false;
  failWithoutHeader();
}

int64_t PackW32Pe::overlayLength() const {
  const uint64_t alignment = in_header.get32(FileAlignment);
  if (alignment == 0) raiseCantUnpack("bad FileAlignment");
  const uint64_t end = uint64_t{in_sections[2].pointerToRawData()} +
                       alignUp(in_sections[2].sizeOfRawData(), alignment);
  // Negative when the file ends inside the third section's rounding; the overlay copy refuses
  // that, once the reads before it have had their say about a file that is cut short.
  return file_size - static_cast<int64_t>(end);
}

bool PackW32Pe::settingDropsRelocations() const {
  // Any value but 0 counts as set; the entry leaves it at -1. DLLs keep their table.
  return opt->w32peStripRelocs != 0 && !in_header.isDll();
}

bool PackW32Pe::stripsRelocations() const {
  return settingDropsRelocations() || in_header.relocsStripped();
}

void PackW32Pe::readImage() {
  ibuf.alloc(ph.c_len == 0 ? 1 : ph.c_len);
  obuf.alloc(uint64_t{ph.u_len} + ImageSlack);
  // The data are read at the place a header found before the second section would have
  // them, whichever of the two places the header was found in.
  fi->seek(secondSectionSearchStart() + ph.buf_offset + ph.getPackHeaderSize(), SEEK_SET);
  fi->readx(ibuf, ph.c_len);
  decompressBlock(ibuf.getData(), ph.c_len, obuf.getData(), obuf.getSize());
}

void PackW32Pe::readRestoredHeaders(uint64_t& cursor) {
  if (ph.u_len < 4) raiseCantUnpack("file is corrupted: no extra information");
  cursor = get_le32(obuf.view(ph.u_len - 4, 4));
  std::memcpy(out_header.bytes, block().at(cursor, PeHeaderSize), PeHeaderSize);
  cursor += PeHeaderSize;
  const uint32_t sections = out_header.sectionCount();
  if (sections == 0) raiseCantUnpack("file is corrupted: no sections");
  const uint64_t tableSize = uint64_t{sections} * SectionHeaderSize;
  out_sections.assign(sections, SectionHeader{});
  std::memcpy(out_sections.data(), block().at(cursor, tableSize), tableSize);
  cursor += tableSize;
  lowest_section_rva = out_sections[0].virtualAddress();
  if (out_header.get32(FileAlignment) == 0) raiseCantUnpack("bad FileAlignment");
}

void PackW32Pe::unfilterCode() {
  if (ph.filter == 0) return;
  const uint32_t base = out_header.get32(BaseOfCode);
  const uint32_t length = out_header.get32(SizeOfCode);
  uint8_t* code = image().at(base, length);
  Filter ft(ph.level);
  ft.init(ph.filter, base - lowest_section_rva);
  ft.cto = static_cast<uint8_t>(ph.filter_cto);
  // A code area the filter cannot take means the data do not match their header.
  if (!ft.unfilter(code, length, false)) raiseFilterProblem();
}

void PackW32Pe::finishHeader() {
  out_header.setDir(DebugDirectory, 0, 0);
  out_header.setDir(ImportAddressTableDirectory, 0, 0);
  out_header.setDir(BoundImportDirectory, 0, 0);
  out_header.set32(SizeOfHeaders, lowest_section_rva);
  out_header.set32(CheckSum, 0);
  if (stripsRelocations()) {
    out_header.set16(Characteristics, out_header.get16(Characteristics) | RelocsStripped);
    out_header.setDir(BaseRelocationDirectory, 0, 0);
  }
}

void PackW32Pe::writeFile(OutputFile* fo, int64_t overlay) {
  const uint64_t alignment = out_header.get32(FileAlignment);
  const uint64_t headerEnd = static_cast<uint64_t>(fo->getBytesWritten()) + PeHeaderSize +
                             out_sections.size() * SectionHeaderSize;
  const uint64_t firstData = out_sections[0].pointerToRawData();
  // Plan every write first, so that no damaged table fills the disk.
  uint64_t total =
      std::max(headerEnd, firstData) + static_cast<uint64_t>(std::max<int64_t>(overlay, 0));
  std::vector<const uint8_t*> sectionData;
  for (const SectionHeader& s : out_sections) {
    if (s.pointerToRawData() == 0) continue;
    const uint64_t length = alignUp(s.sizeOfRawData(), alignment);
    sectionData.push_back(image().at(s.virtualAddress(), length));
    total += length;
  }
  if (total > MaxOutputSize) raiseCantUnpack("file is too large");

  printInfo("[Writing uncompressed file]");
  fo->write(out_header.bytes, PeHeaderSize);
  fo->write(out_sections.data(), static_cast<int64_t>(out_sections.size() * SectionHeaderSize));
  if (firstData < headerEnd) raiseIOException("bad write");
  static const uint8_t Zeros[4096] = {};
  for (uint64_t left = firstData - headerEnd; left > 0;) {
    const uint64_t chunk = std::min<uint64_t>(left, sizeof Zeros);
    fo->write(Zeros, static_cast<int64_t>(chunk));
    left -= chunk;
  }
  size_t next = 0;
  for (const SectionHeader& s : out_sections) {
    if (s.pointerToRawData() == 0) continue;
    fo->write(sectionData[next++], static_cast<int64_t>(alignUp(s.sizeOfRawData(), alignment)));
  }
}

void PackW32Pe::unpackInto(OutputFile* fo) {
  copyStubTo(fi, fo, pe_header_offset);
  const int64_t overlay = overlayLength();
  noteOverlay(overlay);

  readImage();
  uint64_t cursor = 0;
  readRestoredHeaders(cursor);

  // The restore steps reach the packed file's third section through its own buffer.
  ibuf.free();
  third_size = in_sections[2].sizeOfRawData();
  if (third_size > static_cast<uint64_t>(file_size)) raiseEOFException();
  ibuf.alloc(third_size == 0 ? 1 : third_size);
  fi->seek(in_sections[2].pointerToRawData(), SEEK_SET);
  fi->readx(ibuf, static_cast<int64_t>(third_size));

  unfilterCode();
  restoreImports(cursor);
  restoreRelocations(cursor);
  restoreExports();
  restoreResources(cursor);
  finishHeader();
  if (fo == nullptr) return;

  writeFile(fo, overlay);
  copyOverlayTo(fo, overlay, obuf, ph.u_len, true);
}

}  // namespace kestrelon::upx
