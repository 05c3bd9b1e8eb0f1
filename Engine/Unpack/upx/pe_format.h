// The parts of the Portable Executable format that the Win32 PE handler reads and rewrites:
// the 248-byte PE header (signature, COFF header, 224-byte optional header), section headers,
// and a checked window onto a buffer that stands at some RVA.
#ifndef KESTRELON_UNPACK_UPX_PE_FORMAT_H
#define KESTRELON_UNPACK_UPX_PE_FORMAT_H

#include <cstdint>
#include <cstring>

#include "byte_order.h"
#include "mem_buffer.h"

namespace kestrelon::upx::pe {

inline constexpr unsigned PeHeaderSize = 248;
inline constexpr unsigned SectionHeaderSize = 40;

// Field offsets from the PE signature, as the published format names them.
enum PeField : unsigned {
  NumberOfSections = 6,
  Characteristics = 22,
  SizeOfCode = 28,
  AddressOfEntryPoint = 40,
  BaseOfCode = 44,
  ImageBase = 52,
  FileAlignment = 60,
  SizeOfHeaders = 84,
  CheckSum = 88,
  DataDirectories = 120,
};

enum DataDirectory : unsigned {
  ExportDirectory = 0,
  ImportDirectory = 1,
  ResourceDirectory = 2,
  BaseRelocationDirectory = 5,
  DebugDirectory = 6,
  TlsDirectory = 9,
  BoundImportDirectory = 11,
  ImportAddressTableDirectory = 12,
  ReservedDirectory = 15,
};

inline constexpr uint32_t RelocsStripped = 0x0001;
inline constexpr uint32_t DllCharacteristic = 0x2000;

struct PeHeader {
  uint8_t bytes[PeHeaderSize];

  uint32_t get16(unsigned field) const { return get_le16(bytes + field); }
  uint32_t get32(unsigned field) const { return get_le32(bytes + field); }
  void set16(unsigned field, uint32_t v) { set_le16(bytes + field, v); }
  void set32(unsigned field, uint32_t v) { set_le32(bytes + field, v); }

  bool hasSignature() const { return std::memcmp(bytes, "PE\0\0", 4) == 0; }
  uint32_t sectionCount() const { return get16(NumberOfSections); }
  bool isDll() const { return (get16(Characteristics) & DllCharacteristic) != 0; }
  bool relocsStripped() const { return (get16(Characteristics) & RelocsStripped) != 0; }
  uint32_t dirRva(unsigned dir) const { return get32(DataDirectories + 8 * dir); }
  uint32_t dirSize(unsigned dir) const { return get32(DataDirectories + 8 * dir + 4); }
  void setDir(unsigned dir, uint32_t rva, uint32_t size) {
    set32(DataDirectories + 8 * dir, rva);
    set32(DataDirectories + 8 * dir + 4, size);
  }
  void setDirSize(unsigned dir, uint32_t size) { set32(DataDirectories + 8 * dir + 4, size); }
};

struct SectionHeader {
  uint8_t bytes[SectionHeaderSize];

  uint32_t virtualSize() const { return get_le32(bytes + 8); }
  uint32_t virtualAddress() const { return get_le32(bytes + 12); }
  uint32_t sizeOfRawData() const { return get_le32(bytes + 16); }
  uint32_t pointerToRawData() const { return get_le32(bytes + 20); }
};

// A buffer that stands at `baseRva` of some image: RVA x is at buffer offset x - baseRva. Every
// access is checked against the buffer, so a wild RVA fails the unpack instead of touching
// memory outside it.
class RvaWindow {
 public:
  RvaWindow(MemBuffer& buffer, uint32_t baseRva, uint64_t size)
      : buffer_(buffer), baseRva_(baseRva), size_(size) {}

  uint8_t* at(uint64_t rva, uint64_t length) const {
    if (rva < baseRva_) raiseOutside();
    checkRange(size_, rva - baseRva_, length);
    return buffer_.view(rva - baseRva_, length);
  }
  bool contains(uint64_t rva, uint64_t length) const {
    return rva >= baseRva_ && rva - baseRva_ <= size_ && length <= size_ - (rva - baseRva_);
  }
  // Length of the zero-terminated text at `rva`, which must end inside the window.
  uint64_t textLength(uint64_t rva) const;
  uint32_t get32(uint64_t rva) const { return get_le32(at(rva, 4)); }
  uint32_t get16(uint64_t rva) const { return get_le16(at(rva, 2)); }
  void set32(uint64_t rva, uint32_t v) const { set_le32(at(rva, 4), v); }
  void set16(uint64_t rva, uint32_t v) const { set_le16(at(rva, 2), v); }
  uint32_t baseRva() const { return baseRva_; }
  uint64_t size() const { return size_; }

 private:
  [[noreturn]] static void raiseOutside();

  MemBuffer& buffer_;
  uint32_t baseRva_;
  uint64_t size_;
};

// Rounds up to a multiple of `alignment` (not 0; any other value, not only powers of two); in
// 64 bits, so nothing wraps for 32-bit inputs.
inline uint64_t alignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

}  // namespace kestrelon::upx::pe

#endif
