// Atari ST programs in the TOS format. The packed program is itself a TOS program; the
// decompressed data is the original file with its 28-byte header moved to the end.
#ifndef KESTRELON_UNPACK_UPX_P_TOS_H
#define KESTRELON_UNPACK_UPX_P_TOS_H

#include "packer.h"

namespace kestrelon::upx {

class PackTos : public Packer {
 public:
  using Packer::Packer;
  int getFormatId() const override { return UPX_F_ATARI_TOS; }
  const char* getName() const override { return "atari/tos"; }
  bool probeUnpack() override;
  void unpackInto(OutputFile* fo) override;

  struct TosHeader {
    uint32_t magic;
    uint32_t text;
    uint32_t data;
    uint32_t bss;
    uint32_t symbols;
    uint32_t reserved;
    uint32_t flags;
    uint32_t absolute;
  };
  static constexpr int TosHeaderSize = 28;

 private:
  bool readFileHeader();
  void checkProgramFlags() const;

  TosHeader ih{};
};

}  // namespace kestrelon::upx

#endif
