/*
 * Unpacks programs whose pack header is in the last 128 bytes, with a dword behind it giving where
 * the block stream starts. probeUnpack finds that dword and stores it in blockOffset. unpackInto
 * reads the stream's info words, then 8-byte-headed blocks until one with zero length,
 * decompressing each in place. It keeps running Adler-32 sums over all blocks and totals that are
 * checked against the pack header at the end. PackUnixLe32 reads and writes the header words
 * little-endian.
 */
#include "p_unix.h"

#include <unistd.h>

#include "byte_order.h"
#include "decompress.h"
#include "exceptions.h"
#include "mem_buffer.h"

namespace kestrelon::upx {

namespace {
constexpr int TrailerLength = 128;
constexpr uint32_t OverlapRoom = 2048;
// No restored program may grow beyond the unpacker's input limit.
constexpr uint64_t MaxOutput = MaxFileSize;
}  // namespace

uint32_t PackUnixLe32::getNative32(const void* p) const { return get_le32(p); }
void PackUnixLe32::setNative32(void* p, uint32_t value) const { set_le32(p, value); }

bool PackUnix::probeUnpack() {
  uint8_t trailer[TrailerLength];
  fi->seek(-TrailerLength, SEEK_END);
  if (!readPackedHeader(TrailerLength, -1, trailer)) return false;
  const int64_t p = int64_t{ph.buf_offset} + ph.getPackHeaderSize();
  // The offset dword must lie wholly inside the 128-byte trailer.
  if (p < 0 || p + 4 > TrailerLength) raiseCantUnpack("file corrupted");
  blockOffset = static_cast<int32_t>(getNative32(trailer + p));
  // The block stream must start inside the file.
  if (blockOffset < 0 || blockOffset >= file_size) raiseCantUnpack("file corrupted");
  return true;
}

void PackUnix::unpackInto(OutputFile* fo) {
  uint32_t c_adler = 1;
  uint32_t u_adler = 1;
  uint64_t originalSize = 0;
  fi->seek(blockOffset, SEEK_SET);
  if (ph.version >= 9) {
    uint8_t info[12];
    fi->readx(info, sizeof info);
    originalSize = getNative32(info + 4);
    blocksize = getNative32(info + 8);
    // A program cannot be smaller than its packed file, and no block may be larger than the whole
    // program.
    if (static_cast<uint64_t>(file_size) > originalSize || blocksize > originalSize)
      raiseCantUnpack("file header corrupted");
  } else {
    fi->seek(4, SEEK_CUR);
  }
  // Versions before 9 record no original size, so the input limit bounds the output instead.
  const uint64_t outputLimit = ph.version >= 9 ? originalSize : MaxOutput;
  if (outputLimit > MaxOutput || blocksize > MaxOutput) raiseCantUnpack("file header corrupted");

  const uint64_t room = uint64_t{blocksize} + OverlapRoom;
  ibuf.alloc(room);
  uint64_t c_total = 0;
  uint64_t u_total = 0;
  uint8_t blockHeader[8];
  for (;;) {
    fi->readx(blockHeader, sizeof blockHeader);
    const auto u = static_cast<int32_t>(getNative32(blockHeader));
    const auto c = static_cast<int32_t>(getNative32(blockHeader + 4));
    // A zero uncompressed length ends the stream; its second word is checked after the loop.
    if (u == 0) break;
    // c equal to u marks a block stored as is; c above u or above the block size is malformed.
    if (u < 0 || c <= 0 || c > u || static_cast<uint32_t>(u) > blocksize)
      raiseCompressedDataViolation();
    // Fail at once when the blocks would restore more than the program had.
    if (u_total + static_cast<uint64_t>(u) > outputLimit) raiseEOFException();
    ph.u_len = static_cast<uint32_t>(u);
    ph.c_len = static_cast<uint32_t>(c);

    // Read to the end of the buffer and decompress in place into its start: the packer keeps
    // the overlap within the room behind the block.
    const uint64_t readAt = room - ph.c_len;
    uint8_t* compressed = ibuf.view(readAt, ph.c_len);
    fi->readx(compressed, c);
    c_adler = adler32(compressed, ph.c_len, c_adler);
    const uint8_t* block = compressed;
    // A stored block is passed on straight from where it was read.
    if (c < u) {
      decompressBlock(compressed, ph.c_len, ibuf.getData(), room, false);
      block = ibuf.getData();
    }
    u_adler = adler32(block, ph.u_len, u_adler);
    c_total += ph.c_len;
    u_total += ph.u_len;
    if (fo != nullptr) fo->write(block, u);
  }
  // The end record's second word must be the packer's magic.
  if (get_le32(blockHeader + 4) != UPX_MAGIC_LE32) raiseCompressedDataViolation();
  // ph ends up holding the totals of all blocks, truncated to 32 bits.
  ph.c_len = static_cast<uint32_t>(c_total);
  ph.u_len = static_cast<uint32_t>(u_total);
  if (ph.version >= 9 && u_total != originalSize) raiseEOFException();
  // Both sums run over every block in order from the seed 1, so one changed byte anywhere fails
  // here.
  if (ph.c_adler != c_adler || ph.u_adler != u_adler) raiseChecksumError();
}

}  // namespace kestrelon::upx
