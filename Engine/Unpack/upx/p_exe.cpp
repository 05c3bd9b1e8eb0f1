#include "p_exe.h"

#include <unistd.h>

#include <cstring>

#include "byte_order.h"
#include "exceptions.h"

namespace kestrelon::upx {

namespace {

constexpr int kHeaderSearchLength = 128;
constexpr uint64_t kOutputSlack = 512;
constexpr uint32_t kSignatureMz = 0x5A4D;
constexpr uint32_t kSignatureZm = 0x4D5A;
constexpr uint32_t kPage = 512;
constexpr uint64_t kSegmentReach = 0x10000;
constexpr uint8_t kFarCall = 0x9A;

// Flag byte at the end of the packed load image.
constexpr uint8_t kNoRelocations = 0x01;
constexpr uint8_t kHasIpCs = 0x02;
constexpr uint8_t kHasSs = 0x04;
constexpr uint8_t kHasSp = 0x08;
constexpr uint8_t kHasMinParagraphs = 0x10;
constexpr uint8_t kHasMaxParagraphs = 0x20;

// MZ header fields.
constexpr int kLastPageBytes = 2, kPages = 4, kRelocationCount = 6, kHeaderParagraphs = 8,
              kMinParagraphs = 10, kMaxParagraphs = 12, kInitialSs = 14, kInitialSp = 16,
              kInitialIp = 20, kInitialCs = 22, kRelocationTable = 24, kPackedEntry = 28;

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
  FarCallFinder(const uint8_t* image, uint64_t length, uint32_t segmentLimit)
      : image_(image), length_(length), limit_(segmentLimit), budget_(8 * length + (1u << 20)) {}
  // The position of the first far call at or after `from` whose target segment lies within
  // the limit.
  uint64_t next(uint64_t from) {
    for (uint64_t p = from; p < length_ && length_ - p >= 5; ++p) {
      if (budget_-- == 0) raiseStreamDamaged();
      if (image_[p] == kFarCall && get_le16(image_ + p + 3) <= limit_) return p;
    }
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
  return uint64_t{16} * get_le16(ih_ + kHeaderParagraphs);
}

bool PackExe::readExeHeader() {
  exeSize_ = imageSize_ = 0;
  overlay_ = 0;
  fi->readx(ih_, kMzHeaderSize);
  const uint32_t signature = get_le16(ih_);
  if (signature != kSignatureMz && signature != kSignatureZm) return false;
  const uint32_t lastPage = get_le16(ih_ + kLastPageBytes);
  const int64_t spanned = int64_t{lastPage} + int64_t{kPage} * get_le16(ih_ + kPages);
  if (spanned < kMzHeaderSize) raiseCantUnpack("illegal exe header");
  // A last page of some bytes is counted as a whole page in the page count. Sizes stay signed
  // and wide, so a header larger than its program reads as corrupted instead of wrapping.
  const int64_t exeSize = spanned - (lastPage != 0 ? kPage : 0);
  const int64_t imageSize = exeSize - static_cast<int64_t>(loadImageOffset());
  if (file_size < exeSize || imageSize <= 0) raiseCantUnpack("exe header corrupted");
  exeSize_ = static_cast<uint32_t>(exeSize);
  imageSize_ = static_cast<uint32_t>(imageSize);
  overlay_ = file_size - exeSize;
  return true;
}

bool PackExe::probeUnpack() {
  if (!readExeHeader()) return false;
  if (!readPackedHeader(kHeaderSearchLength, static_cast<int64_t>(loadImageOffset()))) return false;
  return static_cast<int64_t>(loadImageOffset() + ph.c_len) <= file_size;
}

std::vector<PackExe::Relocation> PackExe::decodeExeRelocations(const uint8_t* image,
                                                               uint64_t imageLength,
                                                               const uint8_t* stream,
                                                               const uint8_t* end) {
  StreamReader in(stream, end);
  std::vector<Relocation> out;
  uint32_t stopCount = in.word();
  FarCallFinder finder(image, imageLength, in.word());
  uint32_t segment = 0;
  uint64_t offset = 0;
  auto record = [&] {
    if (offset >= kSegmentReach) return;
    if (out.size() >= kMaxRelocations) raiseCantUnpack("too many relocations");
    out.push_back({static_cast<uint16_t>(offset), static_cast<uint16_t>(segment)});
  };
  while (stopCount != 0) {
    offset = in.word();
    segment = (segment + in.word()) & 0xFFFF;
    record();
    while (stopCount != 0 && offset < kSegmentReach) {
      const uint32_t code = in.byte();
      const uint64_t base = uint64_t{16} * segment;
      if (code == 0) {
        offset = finder.next(base + offset) + 3 - base;
        record();
      } else if (code == 1) {
        offset += 254;
        if (offset < kSegmentReach) --stopCount;
      } else {
        offset += code;
        record();
      }
    }
  }
  return out;
}

void PackExe::unpackInto(OutputFile* fo) {
  ibuf.alloc(static_cast<uint64_t>(file_size));
  obuf.alloc(uint64_t{ph.u_len} + kOutputSlack);
  fi->seek(static_cast<int64_t>(loadImageOffset()), SEEK_SET);
  fi->readx(ibuf, imageSize_);

  const uint64_t dataOffset = static_cast<uint64_t>(ph.buf_offset) + ph.getPackHeaderSize();
  if (imageSize_ <= dataOffset + ph.c_len) raiseCantUnpack("file damaged");
  noteOverlay(overlay_);
  decompressBlock(ibuf.view(dataOffset, ph.c_len), ph.c_len, obuf.getData(), obuf.getSize());

  const uint8_t* loadImage = ibuf.getData();
  const uint8_t flags = loadImage[imageSize_ - 1];
  const uint8_t* data = obuf.getData();
  uint64_t programLength = ph.u_len;
  std::vector<Relocation> relocations;
  if (!(flags & kNoRelocations)) {
    if (ph.u_len < 2) raiseStreamDamaged();
    const uint32_t streamLength = get_le16(data + ph.u_len - 2);
    if (streamLength > ph.u_len) raiseStreamDamaged();
    programLength = ph.u_len - streamLength;
    relocations = decodeExeRelocations(data, programLength, data + programLength, data + ph.u_len);
  }

  const uint64_t paddedCount = (relocations.size() + 3) & ~uint64_t{3};
  const uint64_t outputLength = kMzHeaderSize + 4 * paddedCount + programLength;
  const uint64_t pages = (outputLength + kPage - 1) / kPage;
  // The MZ header cannot describe a longer program; writing one would give a broken file.
  if (pages > 0xFFFF) raiseCantUnpack("file damaged: program too large for an exe header");
  std::memset(oh_, 0, sizeof oh_);
  set_le16(oh_, kSignatureMz);
  set_le16(oh_ + kLastPageBytes, static_cast<uint32_t>(outputLength % kPage));
  set_le16(oh_ + kPages, static_cast<uint32_t>(pages));
  set_le16(oh_ + kRelocationCount, static_cast<uint32_t>(relocations.size()));
  set_le16(oh_ + kHeaderParagraphs, static_cast<uint32_t>(2 + paddedCount / 4));
  for (int field : {kMinParagraphs, kMaxParagraphs, kInitialSs, kInitialSp})
    set_le16(oh_ + field, get_le16(ih_ + field));
  set_le16(oh_ + kRelocationTable, kMzHeaderSize);

  // The start-up values lie in front of the flag byte, the last one present nearest to it.
  uint64_t position = imageSize_ - 1;
  auto takeBack = [&](uint64_t width) {
    if (position < width) raiseCantUnpack("file damaged");
    position -= width;
    return loadImage + position;
  };
  if (flags & kHasMaxParagraphs) set_le16(oh_ + kMaxParagraphs, get_le16(takeBack(2)));
  if (flags & kHasMinParagraphs) set_le16(oh_ + kMinParagraphs, get_le16(takeBack(2)));
  if (flags & kHasSp) set_le16(oh_ + kInitialSp, get_le16(takeBack(2)));
  if (flags & kHasSs) set_le16(oh_ + kInitialSs, get_le16(takeBack(2)));
  const uint32_t entry = (flags & kHasIpCs) ? get_le32(takeBack(4)) : get_le32(ih_ + kPackedEntry);
  set_le16(oh_ + kInitialIp, entry & 0xFFFF);
  set_le16(oh_ + kInitialCs, entry >> 16);

  if (fo == nullptr) return;
  std::vector<uint8_t> table(4 * paddedCount, 0);
  for (size_t i = 0; i < relocations.size(); ++i) {
    set_le16(&table[4 * i], relocations[i].offset);
    set_le16(&table[4 * i + 2], relocations[i].segment);
  }
  fo->write(oh_, kMzHeaderSize);
  fo->write(table.data(), static_cast<int64_t>(table.size()));
  fo->write(obuf, static_cast<int64_t>(programLength));
  copyOverlayTo(fo, overlay_, obuf, obuf.getSize(), true);
}

}  // namespace kestrelon::upx
