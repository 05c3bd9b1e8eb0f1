// DOS COM programs and SYS drivers: one block holding the stub with the pack header in its
// first 128 bytes, the compressed image (the whole original file) and the stub's rest.
#ifndef KESTRELON_UNPACK_UPX_P_COM_H
#define KESTRELON_UNPACK_UPX_P_COM_H

#include "packer.h"

namespace kestrelon::upx {

class PackCom : public Packer {
 public:
  using Packer::Packer;
  int getFormatId() const override { return UPX_F_DOS_COM; }
  const char* getName() const override { return "dos/com"; }
  bool probeUnpack() override;
  void unpackInto(OutputFile* fo) override;
  // What the 16-bit call-trick filter adds to a call target: a COM program is loaded behind
  // its 256-byte program segment prefix.
  virtual uint32_t getCallTrickBase() const { return 0x100; }
};

class PackSys : public PackCom {
 public:
  using PackCom::PackCom;
  int getFormatId() const override { return UPX_F_DOS_SYS; }
  const char* getName() const override { return "dos/sys"; }
  uint32_t getCallTrickBase() const override { return 0; }
};

}  // namespace kestrelon::upx

#endif
