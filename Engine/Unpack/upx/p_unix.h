// Linux i386 programs: a loader followed by the program file compressed in independent
// blocks; the pack header and a pointer back to the first block end the file.
#ifndef KESTRELON_UNPACK_UPX_P_UNIX_H
#define KESTRELON_UNPACK_UPX_P_UNIX_H

#include "packer.h"

namespace kestrelon::upx {

class PackUnix : public Packer {
 public:
  using Packer::Packer;
  bool probeUnpack() override;
  void unpackInto(OutputFile* fo) override;

  virtual uint32_t getNative32(const void* p) const = 0;
  virtual void setNative32(void* p, uint32_t value) const = 0;

 protected:
  uint32_t blocksize = 512 * 1024;
  int64_t blockOffset = 0;
};

class PackUnixLe32 : public PackUnix {
 public:
  using PackUnix::PackUnix;
  uint32_t getNative32(const void* p) const override;
  void setNative32(void* p, uint32_t value) const override;
};

class PackLinuxI386 : public PackUnixLe32 {
 public:
  using PackUnixLe32::PackUnixLe32;
  int getFormatId() const override { return UPX_F_LINUX_i386; }
  const char* getName() const override { return "linux/386"; }
};

}  // namespace kestrelon::upx

#endif
