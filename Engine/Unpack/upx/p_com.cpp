/*
 * Unpacks a packed COM program: the pack header must lie in the first 128 bytes, the compressed
 * block is decompressed into a buffer with 512 bytes of slack, and the call-trick filter is undone
 * before u_len bytes are written.
 */
#include "p_com.h"

#include <unistd.h>

#include "exceptions.h"
#include "filter.h"

namespace kestrelon::upx {

namespace {
constexpr int HeaderSearchLength = 128;
constexpr uint64_t OutputSlack = 512;
}  // namespace

bool PackCom::probeUnpack() {
  if (!readPackedHeader(HeaderSearchLength, 0)) return false;
  // The file has to be longer than the compressed data alone.
  return file_size > static_cast<int64_t>(ph.c_len);
}

void PackCom::unpackInto(OutputFile* fo) {
  ibuf.alloc(static_cast<uint64_t>(file_size));
  obuf.alloc(uint64_t{ph.u_len} + OutputSlack);
  fi->seek(0, SEEK_SET);
  fi->readx(ibuf, file_size);

  const uint64_t dataOffset = static_cast<uint64_t>(ph.buf_offset) + ph.getPackHeaderSize();
  // At least one byte of the stub follows the compressed data.
  if (static_cast<uint64_t>(file_size) <= dataOffset + ph.c_len) raiseCantUnpack("file damaged");
  decompressBlock(ibuf.view(dataOffset, ph.c_len), ph.c_len, obuf.getData(), obuf.getSize());

  Filter filter(ph.level);
  filter.init(ph.filter, getCallTrickBase());
  filter.unfilter(obuf.getData(), ph.u_len);
  fo->write(obuf, ph.u_len);
}

}  // namespace kestrelon::upx
