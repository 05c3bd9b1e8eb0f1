// DOS MZ programs. The packed file is a small MZ program of the packer's: its load image holds
// the pack header in its first 128 bytes, the compressed image behind it, and ends with the
// program's start-up values and a flag byte saying which of them are present. The decompressed
// data is the original load image followed by a compact relocation stream.
#ifndef KESTRELON_UNPACK_UPX_P_EXE_H
#define KESTRELON_UNPACK_UPX_P_EXE_H

#include <cstdint>
#include <vector>

#include "packer.h"

namespace kestrelon::upx {

class PackExe : public Packer {
 public:
  using Packer::Packer;
  int getFormatId() const override { return UPX_F_DOS_EXE; }
  const char* getName() const override { return "dos/exe"; }
  bool acceptsHeaderVersion(int version) const override { return version >= 10; }
  bool acceptsFormatId(int format) const override {
    return format == UPX_F_DOS_EXE || format == UPX_F_DOS_EXEH;
  }
  void unpackInto(OutputFile* fo) override;
  bool probeUnpack() override;
  // Reads and checks the MZ header at the input's position; false when it is not one.
  virtual bool readExeHeader();

  static constexpr int MzHeaderSize = 32;
  static constexpr uint32_t MaxRelocations = 0x6000;

  // One relocation of the MZ table: the word at segment:offset of the image.
  struct Relocation {
    uint16_t offset;
    uint16_t segment;
  };
  // Decodes the relocation stream at [stream, end) of the decompressed data `image`, whose
  // program image is its first `imageLength` bytes (far-call searches stay inside it).
  static std::vector<Relocation> decodeExeRelocations(const uint8_t* image, uint64_t imageLength,
                                                      const uint8_t* stream, const uint8_t* end);

 private:
  uint64_t loadImageOffset() const;

  uint8_t ih_[MzHeaderSize]{};
  uint8_t oh_[MzHeaderSize]{};
  uint32_t exeSize_ = 0;
  uint32_t imageSize_ = 0;
  int64_t overlay_ = 0;
};

}  // namespace kestrelon::upx

#endif
