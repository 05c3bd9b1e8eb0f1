/*
 * Shared unpack steps that every format handler inherits. The constructor swaps the global options
 * pointer for a per-handler copy and the destructor puts it back. readPackedHeader fills `ph`, and
 * decompressBlock, copyOverlayTo and decodeRelocations then rely on the lengths, method and
 * checksums it validated. decodeRelocations leaves its result in `relocs` for the handler to read.
 */
#include "packer.h"

#include <unistd.h>

#include <cstring>

#include "byte_order.h"
#include "decompress.h"
#include "exceptions.h"
#include "filter.h"

namespace kestrelon::upx {

namespace {
// Stack buffer used by readPackedHeader when the caller passes none, so it also limits `length` in
// that case.
constexpr int PrivateHeaderBuffer = 1024;
}

// A null input yields a file size of 0 rather than a crash; handlers that read must still have a
// file.
Packer::Packer(InputFile* f) : fi(f), file_size(f ? f->size() : 0) {
  checkInternal(opt == &global_options, "Packer without global options");
  // From here on `opt` points at this handler's copy, so option changes made while unpacking do
  // not touch the global record.
  saved_opt = opt;
  local_options = *opt;
  opt = &local_options;
  uip = std::make_unique<UiPacker>();
}

Packer::~Packer() {
  // Handlers die in the reverse order of their creation, so this restores the global record.
  opt = saved_opt;
}

void Packer::resetPackHeader() {
  // Start from a zeroed header; a -1 in method, level and buf_offset means no header has been read
  // yet, matching fillPackHeader's negative offset for a missing magic.
  ph = PackHeader{};
  ph.magic = static_cast<int32_t>(UPX_MAGIC_LE32);
  ph.version = getHandlerVersion();
  ph.format = getFormatId();
  ph.method = -1;
  ph.level = -1;
  ph.buf_offset = -1;
  ph.u_file_size = static_cast<uint32_t>(file_size);
  // 1 is the adler32 starting value, the sum of no bytes.
  ph.u_adler = ph.c_adler = 1;
}

void Packer::runUnpack(OutputFile* fo) {
  uip->onUnpackStart(fo);
  unpackInto(fo);
  uip->onUnpackEnd(fo, file_size, getName(), fi ? fi->getName() : nullptr);
}

void Packer::decompressBlock(const uint8_t* in, uint64_t inAvailable, uint8_t* out,
                             uint64_t outRoom, bool verify) {
  checkRange(inAvailable, 0, ph.c_len);
  checkRange(outRoom, 0, ph.u_len);
  if (verify && adler32(in, ph.c_len, 1) != ph.c_adler) raiseChecksumError();
  // Holds the output room on entry and the produced count after; any count other than u_len fails,
  // even when the method reports success.
  uint32_t produced = ph.u_len;
  const int r = decompressMethod(in, ph.c_len, out, &produced, ph.method);
  if (r != 0 || produced != ph.u_len) raiseCompressedDataViolation();
  if (verify && adler32(out, ph.u_len, 1) != ph.u_adler) raiseChecksumError();
}

bool Packer::readPackedHeader(int length, int64_t seekOffset, uint8_t* buffer) {
  checkInternal(length > 0, "readPackedHeader length");
  uint8_t privateBuffer[PrivateHeaderBuffer];
  if (buffer == nullptr) {
    checkInternal(length <= PrivateHeaderBuffer, "readPackedHeader buffer");
    buffer = privateBuffer;
  }
  // Bytes past a short read stay zero, so header fields cut off by the end of the file read as 0.
  std::memset(buffer, 0, static_cast<size_t>(length));
  if (seekOffset >= 0) fi->seek(seekOffset, SEEK_SET);
  const auto got = static_cast<int>(fi->read(buffer, length));
  if (!ph.fillPackHeader(buffer, got)) return false;
  // The length passed counts from the magic, e.g. 100 bytes read with the magic at 40 gives 60.
  ph.checkPackHeader(buffer + ph.buf_offset, got - ph.buf_offset);
  if (ph.version > getHandlerVersion()) raiseCantUnpack("need a newer version of UPX");
  if (opt->command != CommandFileInfo && !acceptsHeaderVersion(ph.version)) {
    if (ph.format == UPX_F_WIN32_PE)
      raiseCantUnpack("this program is packed with an obsolete version and cannot be unpacked");
    raiseCantUnpack("I am not compatible with older versions of UPX");
  }
  // Requires real compression (c_len below u_len) and compressed data shorter than the whole file.
  if (!(ph.c_len < ph.u_len && static_cast<int64_t>(ph.c_len) < file_size && ph.version >= 1 &&
        ph.version <= 254))
    raiseCantUnpack("header corrupted");
  if (ph.method < 2 || ph.method > 10) raiseCantUnpack("unknown compression method");
  return acceptsFormatId(ph.format);
}

bool Packer::isValidFilter(int filterId) const {
  // Filter 0 needs no entry in the handler's list.
  if (filterId == 0) return true;
  const int* list = getFilterList();
  if (list == nullptr) return false;
  for (; *list >= 0; ++list)
    if (*list == filterId) return true;
  return false;
}

void Packer::noteOverlay(int64_t size) {
  // No overlay prints nothing; with OverlaySkip the unpack stops after the message.
  if (size == 0) return;
  printInfo("Found overlay: %ld bytes", static_cast<long>(size));
  if (opt->overlay == OverlaySkip)
    throw OverlayException("file has overlay -- skipped; try `--overlay=copy'");
}

void Packer::copyOverlayTo(OutputFile* fo, int64_t overlaySize, MemBuffer& buffer,
                           uint64_t bufferSize, bool seekFirst) {
  checkInternal(overlaySize >= 0, "negative overlay size");
  // These checks run before the null-output and empty returns, so bad sizes fail even when nothing
  // is copied.
  checkInternal(overlaySize < file_size, "overlay larger than the file");
  if (fo == nullptr || overlaySize == 0) return;
  if (opt->overlay == OverlayStrip) {
    printInfoWarning("stripping overlay: %ld bytes", static_cast<long>(overlaySize));
    return;
  }
  checkInternal(bufferSize > 0 && bufferSize <= buffer.getSize(), "overlay buffer");
  printInfo("Copying overlay: %ld bytes", static_cast<long>(overlaySize));
  if (seekFirst) fi->seek(-overlaySize, SEEK_END);
  int64_t remaining = overlaySize;
  while (remaining > 0) {
    // E.g. a 10000-byte overlay with a 4096-byte buffer copies 4096, 4096, then 1808.
    const int64_t chunk =
        remaining < static_cast<int64_t>(bufferSize) ? remaining : static_cast<int64_t>(bufferSize);
    fi->readx(buffer.getData(), chunk);
    fo->write(buffer.getData(), chunk);
    remaining -= chunk;
  }
}

void Packer::copyStubTo(InputFile* input, OutputFile* fo, int64_t size) {
  if (size <= 0 || fo == nullptr) return;
  printInfo("Copying original stub: %ld bytes", static_cast<long>(size));
  // The stub is read from offset 0, so it cannot be longer than the file.
  if (size > file_size) raiseEOFException();
  MemBuffer stub(static_cast<uint64_t>(size));
  input->seek(0, SEEK_SET);
  input->readx(stub.getData(), size);
  fo->write(stub.getData(), size);
}

uint32_t Packer::decodeRelocations(const uint8_t** position, const uint8_t* streamEnd,
                                   uint8_t* image, uint64_t imageSize, bool swap) {
  const uint8_t* p = *position;
  checkInternal(p != nullptr && streamEnd != nullptr && p <= streamEnd, "relocation stream");
  auto need = [&](uint64_t bytes) {
    if (static_cast<uint64_t>(streamEnd - p) < bytes) raiseCantUnpack("relocation stream damaged");
  };
  relocs.clear();
  // Deltas count from -4, so a first byte of 4 gives position 0 and a first byte of 8 gives 4;
  // each further delta is added to the previous position.
  int64_t pos = -4;
  for (;;) {
    need(1);
    const uint32_t b = *p++;
    if (b == 0) break;
    uint64_t delta = b;
    // Bytes 0xF0 and above begin a long delta: the low nibble supplies bits 16-19 and a 16-bit
    // value follows, e.g. F1 00 02 gives 0x10200; if the result is 0, a full 32-bit delta comes
    // next.
    if (b >= 0xF0) {
      need(2);
      delta = ((b & 0x0F) << 16) | get_le16(p);
      p += 2;
      if (delta == 0) {
        need(4);
        delta = get_le32(p);
        p += 4;
      }
    }
    pos += static_cast<int64_t>(delta);
    // A word must fit wholly inside the image: with imageSize 16, position 12 passes and 13 fails.
    if (pos < 0 || static_cast<uint64_t>(pos) > imageSize ||
        imageSize - static_cast<uint64_t>(pos) < 4)
      raiseCantUnpack("relocation position out of bounds");
    relocs.push_back(static_cast<uint32_t>(pos));
    if (swap && image != nullptr) {
      uint8_t* v = image + pos;
      // Turns the big-endian word into little-endian in place.
      set_le32(v, get_be32(v));
    }
  }
  *position = p;
  return static_cast<uint32_t>(relocs.size());
}

}  // namespace kestrelon::upx
