/*
 * Restores DOS MZ programs. readExeHeader checks the packed program's MZ header and derives the
 * program size, the load image size and the overlay length. probeUnpack then searches the first
 * 128 bytes of the load image for the pack header and checks that the compressed data fits in the
 * file. unpackInto decompresses and splits the result into program bytes and relocation stream,
 * and decodes that stream into MZ relocations. It builds a new header from the packed header and
 * the values stored before the flag byte. It then writes the header, a relocation table padded to
 * whole paragraphs, the program and the overlay.
 */
#include "p_exe.h"

#include <unistd.h>

#include <cstring>

#include "byte_order.h"
#include "exceptions.h"

namespace kestrelon::upx {

namespace {

constexpr int HeaderSearchLength = 128;
constexpr uint64_t OutputSlack = 512;
constexpr uint32_t SignatureMz = 0x5A4D;
constexpr uint32_t SignatureZm = 0x4D5A;
constexpr uint32_t PageBytes = 512;
constexpr uint64_t SegmentReach = 0x10000;
constexpr uint8_t FarCall = 0x9A;

// Flag byte at the end of the packed load image.
constexpr uint8_t NoRelocations = 0x01;
constexpr uint8_t HasIpCs = 0x02;
constexpr uint8_t HasSs = 0x04;
constexpr uint8_t HasSp = 0x08;
constexpr uint8_t HasMinParagraphs = 0x10;
constexpr uint8_t HasMaxParagraphs = 0x20;

// MZ header fields.
constexpr int LastPageBytes = 2, Pages = 4, RelocationCount = 6, HeaderParagraphs = 8,
              MinParagraphs = 10, MaxParagraphs = 12, InitialSs = 14, InitialSp = 16,
              InitialIp = 20, InitialCs = 22, RelocationTable = 24, PackedEntry = 28;

// Each malformed or overrunning relocation stream ends the unpack through this one failure.
[[noreturn]] void raiseStreamDamaged() { raiseCantUnpack("relocation stream damaged"); }

// The stream's reads, each checked against its end.
class StreamReader {
 public:
  StreamReader(const uint8_t* p, const uint8_t* end) : p_(p), end_(end) {}
  uint32_t byte() {
    if (p_ >= end_) raiseStreamDamaged();
    return *p_++;
  }
  uint32_t word() {
    if (end_ - p_ < 2) raiseStreamDamaged();
    const uint32_t v = get_le16(p_);
    p_ += 2;
    return v;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// Finds the far calls that code 0 of the stream skips to. A packer's searches walk the image
// about once in all; the budget keeps a hostile stream from walking it over and over.
class FarCallFinder {
 public:
  // The budget is shared by every call to next, e.g. a 100000-byte image allows 800000 + 1048576
  // scanned positions in all.
  FarCallFinder(const uint8_t* image, uint64_t length, uint32_t segmentLimit)
      : image_(image), length_(length), limit_(segmentLimit), budget_(8 * length + (1u << 20)) {}
  // The position of the first far call at or after `from` whose target segment lies within
  // the limit.
  uint64_t next(uint64_t from) {
    // A far call takes five bytes, opcode, offset word and segment word, so positions with fewer
    // than five bytes left are never tested.
    for (uint64_t p = from; p < length_ && length_ - p >= 5; ++p) {
      if (budget_-- == 0) raiseStreamDamaged();
      // The target segment word lies three bytes after the opcode; calls to segments above the
      // limit from the stream's header are passed over.
      if (image_[p] == FarCall && get_le16(image_ + p + 3) <= limit_) return p;
    }
    // No qualifying call up to the end means the stream does not match the image.
    raiseStreamDamaged();
  }

 private:
  const uint8_t* image_;
  uint64_t length_;
  uint32_t limit_;
  uint64_t budget_;
};

}  // namespace

uint64_t PackExe::loadImageOffset() const {
  // The header size counts 16-byte paragraphs, e.g. 2 gives 32.
  return uint64_t{16} * get_le16(ih_ + HeaderParagraphs);
}

bool PackExe::readExeHeader() {
  // Reset first, so a failed probe leaves no sizes from an earlier file.
  exeSize_ = imageSize_ = 0;
  overlay_ = 0;
  fi->readx(ih_, MzHeaderSize);
  const uint32_t signature = get_le16(ih_);
  // Both byte orders of the MZ signature are accepted.
  if (signature != SignatureMz && signature != SignatureZm) return false;
  const uint32_t lastPage = get_le16(ih_ + LastPageBytes);
  const int64_t spanned = int64_t{lastPage} + int64_t{PageBytes} * get_le16(ih_ + Pages);
  if (spanned < MzHeaderSize) raiseCantUnpack("illegal exe header");
  // A last page of some bytes is counted as a whole page in the page count. Sizes stay signed
  // and wide, so a header larger than its program reads as corrupted instead of wrapping.
  const int64_t exeSize = spanned - (lastPage != 0 ? PageBytes : 0);
  const int64_t imageSize = exeSize - static_cast<int64_t>(loadImageOffset());
  if (file_size < exeSize || imageSize <= 0) raiseCantUnpack("exe header corrupted");
  exeSize_ = static_cast<uint32_t>(exeSize);
  imageSize_ = static_cast<uint32_t>(imageSize);
  // Whatever the file holds beyond the declared program is overlay, to be copied after the
  // program.
  overlay_ = file_size - exeSize;
  return true;
}

bool PackExe::probeUnpack() {
  if (!readExeHeader()) return false;
  if (!readPackedHeader(HeaderSearchLength, static_cast<int64_t>(loadImageOffset()))) return false;
  // The compressed data counts from the load image start, so it must not reach past the file end.
  return static_cast<int64_t>(loadImageOffset() + ph.c_len) <= file_size;
}

std::vector<PackExe::Relocation> PackExe::decodeExeRelocations(const uint8_t* image,
                                                               uint64_t imageLength,
                                                               const uint8_t* stream,
                                                               const uint8_t* end) {
  StreamReader in(stream, end);
  std::vector<Relocation> out;
  // The stream opens with two words: a stop count and the segment limit for far-call searches.
  uint32_t stopCount = in.word();
  FarCallFinder finder(image, imageLength, in.word());
  uint32_t segment = 0;
  uint64_t offset = 0;
  // Offsets that left the 64 KiB segment are dropped; beyond 0x6000 recorded entries the unpack
  // fails.
  auto record = [&] {
    if (offset >= SegmentReach) return;
    if (out.size() >= MaxRelocations) raiseCantUnpack("too many relocations");
    out.push_back({static_cast<uint16_t>(offset), static_cast<uint16_t>(segment)});
  };
  while (stopCount != 0) {
    offset = in.word();
    // Each group moves the segment by a delta, wrapping at 0x10000, and first records its starting
    // offset.
    segment = (segment + in.word()) & 0xFFFF;
    record();
    while (stopCount != 0 && offset < SegmentReach) {
      const uint32_t code = in.byte();
      const uint64_t base = uint64_t{16} * segment;
      if (code == 0) {
        // Code 0 jumps to the segment word of the next far call at or after the linear position 16
        // * segment + offset, so the offset grows by at least 3.
        offset = finder.next(base + offset) + 3 - base;
        record();
      } else if (code == 1) {
        // Code 1 moves 254 bytes ahead without recording, and decrements the stop count only while
        // still inside the segment.
        offset += 254;
        if (offset < SegmentReach) --stopCount;
      } else {
        // Any other code is a distance to the next relocation, e.g. offset 0x10 with code 5
        // records 0x15.
        offset += code;
        record();
      }
    }
  }
  return out;
}

void PackExe::unpackInto(OutputFile* fo) {
  // Sized to the whole file, which is never smaller than the load image read into it.
  ibuf.alloc(static_cast<uint64_t>(file_size));
  obuf.alloc(uint64_t{ph.u_len} + OutputSlack);
  fi->seek(static_cast<int64_t>(loadImageOffset()), SEEK_SET);
  fi->readx(ibuf, imageSize_);

  const uint64_t dataOffset = static_cast<uint64_t>(ph.buf_offset) + ph.getPackHeaderSize();
  // Strictly less, since the last load image byte is the flag byte and must not be compressed
  // data.
  if (imageSize_ <= dataOffset + ph.c_len) raiseCantUnpack("file damaged");
  noteOverlay(overlay_);
  decompressBlock(ibuf.view(dataOffset, ph.c_len), ph.c_len, obuf.getData(), obuf.getSize());

  const uint8_t* loadImage = ibuf.getData();
  const uint8_t flags = loadImage[imageSize_ - 1];
  const uint8_t* data = obuf.getData();
  uint64_t programLength = ph.u_len;
  std::vector<Relocation> relocations;
  if (!(flags & NoRelocations)) {
    if (ph.u_len < 2) raiseStreamDamaged();
    // The stream's length word is the last two bytes of the decompressed data, and the stream,
    // that word included, is the tail; e.g. u_len 5000 with length 40 leaves a 4960-byte program.
    const uint32_t streamLength = get_le16(data + ph.u_len - 2);
    if (streamLength > ph.u_len) raiseStreamDamaged();
    programLength = ph.u_len - streamLength;
    relocations = decodeExeRelocations(data, programLength, data + programLength, data + ph.u_len);
  }

  // Entries are 4 bytes, so the table is rounded up to 4 entries per 16-byte paragraph, e.g. 5
  // entries become 8.
  const uint64_t paddedCount = (relocations.size() + 3) & ~uint64_t{3};
  const uint64_t outputLength = MzHeaderSize + 4 * paddedCount + programLength;
  // E.g. 5 relocations and a 4960-byte program give 32 + 32 + 4960 = 5024 bytes, 10 pages with 416
  // on the last; an exact multiple of 512 stores 0 there, as readExeHeader expects.
  const uint64_t pages = (outputLength + PageBytes - 1) / PageBytes;
  // The MZ header cannot describe a longer program; writing one would give a broken file.
  if (pages > 0xFFFF) raiseCantUnpack("file damaged: program too large for an exe header");
  std::memset(oh_, 0, sizeof oh_);
  set_le16(oh_, SignatureMz);
  set_le16(oh_ + LastPageBytes, static_cast<uint32_t>(outputLength % PageBytes));
  set_le16(oh_ + Pages, static_cast<uint32_t>(pages));
  set_le16(oh_ + RelocationCount, static_cast<uint32_t>(relocations.size()));
  // The header paragraphs cover the 32-byte header plus the padded table.
  set_le16(oh_ + HeaderParagraphs, static_cast<uint32_t>(2 + paddedCount / 4));
  // The packed header's values serve as defaults; the values stored before the flag byte override
  // them below.
  for (int field : {MinParagraphs, MaxParagraphs, InitialSs, InitialSp})
    set_le16(oh_ + field, get_le16(ih_ + field));
  set_le16(oh_ + RelocationTable, MzHeaderSize);

  // The start-up values lie in front of the flag byte, the last one present nearest to it.
  uint64_t position = imageSize_ - 1;
  // Walks back from the flag byte; running below the start of the load image means the trailer is
  // damaged.
  auto takeBack = [&](uint64_t width) {
    if (position < width) raiseCantUnpack("file damaged");
    position -= width;
    return loadImage + position;
  };
  // The order of these reads must stay max, min, SP, SS, then IP:CS, the reverse of their order in
  // the file.
  if (flags & HasMaxParagraphs) set_le16(oh_ + MaxParagraphs, get_le16(takeBack(2)));
  if (flags & HasMinParagraphs) set_le16(oh_ + MinParagraphs, get_le16(takeBack(2)));
  if (flags & HasSp) set_le16(oh_ + InitialSp, get_le16(takeBack(2)));
  if (flags & HasSs) set_le16(oh_ + InitialSs, get_le16(takeBack(2)));
  // Low word IP, high word CS; without the flag the dword at offset 28 of the packed header is
  // used.
  const uint32_t entry = (flags & HasIpCs) ? get_le32(takeBack(4)) : get_le32(ih_ + PackedEntry);
  set_le16(oh_ + InitialIp, entry & 0xFFFF);
  set_le16(oh_ + InitialCs, entry >> 16);

  // A null output stops after every check has run.
  if (fo == nullptr) return;
  // Zero-filled, so the padding entries past the real relocations stay zero.
  std::vector<uint8_t> table(4 * paddedCount, 0);
  for (size_t i = 0; i < relocations.size(); ++i) {
    set_le16(&table[4 * i], relocations[i].offset);
    set_le16(&table[4 * i + 2], relocations[i].segment);
  }
  fo->write(oh_, MzHeaderSize);
  fo->write(table.data(), static_cast<int64_t>(table.size()));
  fo->write(obuf, static_cast<int64_t>(programLength));
  // The overlay follows the rebuilt program unchanged.
  copyOverlayTo(fo, overlay_, obuf, obuf.getSize(), true);
}

}  // namespace kestrelon::upx
