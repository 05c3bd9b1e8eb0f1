// TMT Pascal programs: an "Adam" image behind a chain of DOS-extender stubs. The stubs and the
// overlay stay as they are; the image is decompressed and unfiltered and its relocation list
// rebuilt from the packer's stream.
#ifndef KESTRELON_UNPACK_UPX_P_TMT_H
#define KESTRELON_UNPACK_UPX_P_TMT_H

#include <cstdint>

#include "packer.h"

namespace kestrelon::upx {

class PackTmt : public Packer {
 public:
  using Packer::Packer;
  int getFormatId() const override { return UPX_F_TMT_ADAM; }
  const char* getName() const override { return "tmt/adam"; }
  void unpackInto(OutputFile* fo) override;
  bool probeUnpack() override;

  int64_t adamOffset() const { return adamOffset_; }

  static constexpr int AdamHeaderSize = 44;
  static constexpr int MaxStubs = 20;

 private:
  bool findAdamHeader();

  int64_t adamOffset_ = 0;
  uint8_t ih_[AdamHeaderSize]{};
  uint8_t oh_[AdamHeaderSize]{};
};

}  // namespace kestrelon::upx

#endif
