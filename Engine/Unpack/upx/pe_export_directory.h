// A copy of a PE export directory with everything it refers to (DLL name, the three tables,
// names and forwarder texts), read at one RVA and written again, packed into one block, at
// another.
#ifndef KESTRELON_UNPACK_UPX_PE_EXPORT_DIRECTORY_H
#define KESTRELON_UNPACK_UPX_PE_EXPORT_DIRECTORY_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pe_format.h"

namespace kestrelon::upx::pe {

class ExportDirectoryCopy {
 public:
  static constexpr unsigned DirectorySize = 40;

  // Reads the directory at `rva` (`size` bytes long: function entries inside that range are
  // forwarders) through `source`; every RVA it meets must lie inside the window. When the
  // areas read form one contiguous range, that range is cleared in the source.
  void load(const RvaWindow& source, uint32_t rva, uint32_t size);
  // Writes the directory for a block that will stand at `newRva`; `destination` must hold
  // size() bytes. Returns the number of bytes written.
  uint64_t writeAt(uint8_t* destination, uint32_t newRva) const;
  // Bytes of the rewritten directory.
  uint64_t size() const { return size_; }

 private:
  uint8_t directory_[DirectorySize] = {};
  std::string dllName_;
  std::vector<uint32_t> functions_;
  std::vector<uint16_t> ordinals_;
  std::vector<std::string> names_;
  // The forwarder functions in function order: index and text.
  std::vector<std::pair<uint64_t, std::string>> forwarders_;
  uint64_t size_ = 0;
};

}  // namespace kestrelon::upx::pe

#endif
