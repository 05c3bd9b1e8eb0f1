/*
 * Unpacks Atari TOS programs. readFileHeader reads the 28-byte big-endian header into ih and
 * checks the magic and that the header and its segments fit in the file. probeUnpack searches the
 * first 768 bytes for the pack header, checks the header's fields and applies checkProgramFlags.
 * unpackInto decompresses and writes the header found at the end of the data first, then the
 * program, then any overlay.
 */
#include "p_tos.h"

#include <unistd.h>

#include "byte_order.h"
#include "exceptions.h"

namespace kestrelon::upx {

namespace {
constexpr int HeaderSearchLength = 768;
constexpr uint64_t OutputSlack = 512;
constexpr uint32_t TosMagic = 0x601A;
constexpr uint32_t FlagOsSpecial = 0x8000;
constexpr uint32_t FlagSharedText = 0x0800;
constexpr uint32_t ProtectionMask = 0x00F0;
constexpr uint32_t HighestProtection = 0x40;
}  // namespace

bool PackTos::readFileHeader() {
  uint8_t raw[TosHeaderSize];
  fi->seek(0, SEEK_SET);
  fi->readx(raw, TosHeaderSize);
  // Magic and the last field are 16-bit; the six between are 32-bit, so their offsets run 2, 6,
  // 10, 14, 18, 22.
  ih = {get_be16(raw),      get_be32(raw + 2),  get_be32(raw + 6),  get_be32(raw + 10),
        get_be32(raw + 14), get_be32(raw + 18), get_be32(raw + 22), get_be16(raw + 26)};
  // Summed in 64 bits so large sizes cannot wrap; bss takes no file space and is not counted.
  const uint64_t segments = uint64_t{TosHeaderSize} + ih.text + ih.data + ih.symbols;
  return ih.magic == TosMagic && segments <= static_cast<uint64_t>(file_size);
}

void PackTos::checkProgramFlags() const {
  const uint32_t protection = ih.flags & ProtectionMask;
  if (ih.flags & FlagOsSpecial) raiseCantUnpack("I won't pack F_OS_SPECIAL programs");
  // Protection modes above 0x40 are refused even with force.
  if (protection > HighestProtection) raiseCantUnpack("invalid protection mode");
  if (protection != 0 && opt->force < 1)
    raiseCantUnpack("no private memory protection; use option `-f' to force packing");
  if ((ih.flags & FlagSharedText) && opt->force < 1)
    raiseCantUnpack("shared text segment; use option `-f' to force packing");
}

bool PackTos::probeUnpack() {
  if (!readFileHeader()) return false;
  if (!readPackedHeader(HeaderSearchLength, 0)) return false;
  // Segment sizes must be multiples of 4, with no symbols, reserved 0 and the last field 0 or 1.
  if ((ih.text & 3) || (ih.data & 3) || (ih.bss & 3) || ih.symbols != 0 || ih.reserved != 0 ||
      ih.absolute > 1)
    raiseCantUnpack("program header damaged");
  checkProgramFlags();
  return true;
}

void PackTos::unpackInto(OutputFile* fo) {
  ibuf.alloc(ph.c_len == 0 ? 1 : ph.c_len);
  obuf.alloc(uint64_t{ph.u_len} + OutputSlack);
  fi->seek(int64_t{ph.buf_offset} + ph.getPackHeaderSize(), SEEK_SET);
  fi->readx(ibuf, ph.c_len);
  decompressBlock(ibuf.getData(), ph.c_len, obuf.getData(), obuf.getSize());
  if (fo == nullptr) return;
  // The restored file begins with the header that packing moved behind the program.
  if (ph.u_len < TosHeaderSize) raiseCantUnpack("file damaged: no program header");

  int64_t overlay = file_size - int64_t{ih.data} - int64_t{ih.text} - TosHeaderSize;
  // The packed program's own (empty) relocation information is no overlay.
  if (ih.absolute == 0 && overlay >= 4) overlay -= 4;
  if (overlay < 0) raiseCantUnpack("file damaged: segments beyond the end of the file");
  noteOverlay(overlay);

  const uint32_t programLength = ph.u_len - TosHeaderSize;
  // E.g. u_len 8028 puts the 8000-byte program first and the header in bytes 8000 to 8028, which
  // is written first.
  fo->write(obuf.view(programLength, TosHeaderSize), TosHeaderSize);
  fo->write(obuf.getData(), programLength);
  copyOverlayTo(fo, overlay, obuf, ph.u_len, true);
}

}  // namespace kestrelon::upx
