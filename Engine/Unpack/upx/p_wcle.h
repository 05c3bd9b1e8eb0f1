// 32-bit DOS-extender programs in the Watcom LE format. The packed program is itself an LE
// file whose pages hold the pack header and one compressed block: the program's objects laid
// out as one flat image, its fixups in a compact form, and a trailer with the object table and
// the entry and stack addresses. Unpacking turns flat addresses back into object numbers and
// offsets and rebuilds the LE loader tables around the image.
#ifndef KESTRELON_UNPACK_UPX_P_WCLE_H
#define KESTRELON_UNPACK_UPX_P_WCLE_H

#include <cstdint>
#include <vector>

#include "le_file.h"
#include "packer.h"

namespace kestrelon::upx {

// Object number (1-based) and offset within it of a flat address.
struct ObjectAddress {
  uint32_t object;
  uint32_t offset;
};

// A 32-bit offset fixup of the flat image: where its word lies, and the flat base of the object
// it points into.
struct OffsetFixup {
  uint32_t position;
  uint32_t targetBase;
};

class PackWcle : public Packer, public LeFile {
 public:
  explicit PackWcle(InputFile* f) : Packer(f), LeFile(f) {}

  int getHandlerVersion() const override { return 12; }
  int getFormatId() const override { return UPX_F_WATCOM_LE; }
  const char* getName() const override { return "watcom/le"; }
  void unpackInto(OutputFile* fo) override;
  bool probeUnpack() override;

  void loadObjectTable() override;
  void takeOverPageMap() override;

  // The last object k (from n down to 2) whose flat base is at most `address`; object 1
  // otherwise. `objects` holds n table entries with their flat bases in the reserved words.
  static ObjectAddress objectOfAddress(const std::vector<uint8_t>& objects, uint32_t n,
                                       uint32_t address);

 protected:
  virtual void copyLeStub(OutputFile* fo);
  virtual void restoreObjectTable();
  virtual void restoreFixupPageTable();
  virtual void restoreEntryTable();
  virtual void restoreFixups();
  virtual void restoreImage();

 private:
  // Where the trailer's fields sit, counted back from the block's end, by header version.
  struct Trailer {
    uint32_t objectCount;
    uint32_t imageLength;
    uint32_t eip;
    uint32_t esp;
    uint8_t callTrickByte;
    uint64_t objectTableStart;
  };
  Trailer readTrailer() const;
  // Undoes the call trick over the initial code object's pages.
  void unfilterCode();
  bool keepOffsets() const;
  // The flat base that the output object table keeps for `object` (1-based).
  uint32_t flatBase(uint32_t object) const;

  // The first list behind the image: the offset fixups, their words set to target offsets.
  std::vector<OffsetFixup> takeOffsetFixups(const uint8_t** cursor, const uint8_t* blockEnd);

  uint32_t flatImageLength_ = 0;
  uint8_t callTrickByte_ = 0;
};

}  // namespace kestrelon::upx

#endif
