// DJGPP version 2 programs: a COFF image, usually behind a DOS stub and sometimes followed by
// an Allegro data file. The stub and the data file stay as they are; the image is decompressed,
// its code unfiltered and two section file pointers repaired.
#ifndef KESTRELON_UNPACK_UPX_P_DJGPP2_H
#define KESTRELON_UNPACK_UPX_P_DJGPP2_H

#include <cstdint>

#include "packer.h"

namespace kestrelon::upx {

class PackDjgpp2 : public Packer {
 public:
  explicit PackDjgpp2(InputFile* f);
  int getFormatId() const override { return UPX_F_DJGPP2_COFF; }
  const char* getName() const override { return "djgpp2/coff"; }
  void unpackInto(OutputFile* fo) override;
  bool probeUnpack() override;
  // The DOS stub in front of the image: the input's own, else the built-in one.
  virtual void writeStub(OutputFile* fo);

  int64_t coffOffset() const { return coffOffset_; }

  static constexpr int CoffHeadersSize = 168;
  static constexpr int StubSize = 2048;
  static const uint8_t BuiltInStub[StubSize];
  static const uint32_t BuiltInStubAdler;

 private:
  bool readFileHeader();
  bool isDlm();
  void copyAllegroDataFile(OutputFile* fo);

  int64_t coffOffset_ = 0;
  uint8_t coffHeaders_[CoffHeadersSize]{};
  // Section headers of text and data: in the header copy, after decompression in the image.
  uint8_t* text_ = nullptr;
  uint8_t* data_ = nullptr;
};

}  // namespace kestrelon::upx

#endif
