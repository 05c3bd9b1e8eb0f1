/*
 * Unpacks TMT Pascal programs. findAdamHeader walks a chain of stub headers from the file start,
 * each kind giving where the next begins, until it reaches an "Adam" header, whose bytes and
 * offset it keeps. probeUnpack then searches the 512 bytes from adamOffset_ for the pack header.
 * unpackInto copies everything before the Adam header unchanged and decompresses the image. It
 * reads the trailer behind the image, unfilters the image and rebuilds the relocation list. It
 * writes a patched Adam header, the image, the relocation table and the overlay.
 */
#include "p_tmt.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "exceptions.h"
#include "filter.h"

namespace kestrelon::upx {

namespace {

constexpr int HeaderSearchLength = 512;
constexpr uint64_t OutputSlack = 512;
constexpr int StubHeaderRead = 64;
constexpr int PmwRecordSize = 24;
// Adam header fields.
constexpr int ImageSize = 16, EntryPoint = 24, RelocationSize = 40;

// Where an MZ or BW stub ends: its pages, the last one counted whole unless `partialLast`.
int64_t stubEnd(int64_t at, const uint8_t* h, bool partialLast) {
  const uint32_t lastPage = get_le16(h + 2);
  // E.g. at 0 with 3 pages and 100 last-page bytes: 1124 when the last page is partial, 1636 when
  // not.
  int64_t end = at + int64_t{512} * get_le16(h + 4) + lastPage;
  if (partialLast && lastPage != 0) end -= 512;
  return end;
}

}  // namespace

bool PackTmt::findAdamHeader() {
  int64_t p = 0;
  int64_t lastMz = 0;
  for (int step = 0; step < MaxStubs; ++step) {
    uint8_t h[StubHeaderRead];
    fi->seek(p, SEEK_SET);
    fi->readx(h, StubHeaderRead);
    if (std::memcmp(h, "MZ", 2) == 0) {
      lastMz = p;
      p = stubEnd(p, h, true);
      // An MZ stub whose word at 24 is 0x40 and whose dword at 60 is nonzero continues at that
      // dword instead of at its page end.
      if (get_le16(h + 24) == 0x40 && get_le32(h + 60) != 0) p = get_le32(h + 60);
    } else if (std::memcmp(h, "BW", 2) == 0) {
      p = stubEnd(p, h, false);
    } else if (std::memcmp(h, "PMW1", 4) == 0) {
      const uint64_t records = get_le32(h + 28);
      // The dword at 24 is the record table's offset from this header; 24-byte records follow
      // there.
      fi->seek(p + int64_t{get_le32(h + 24)}, SEEK_SET);
      // Records that cannot all be in the file would end in a short read.
      if (records * PmwRecordSize > static_cast<uint64_t>(file_size)) return false;
      // The next header lies at the dword at 36 plus the dword at offset 4 of each record.
      int64_t next = p + int64_t{get_le32(h + 36)};
      for (uint64_t i = 0; i < records; ++i) {
        uint8_t record[PmwRecordSize];
        fi->readx(record, PmwRecordSize);
        next += get_le32(record + 4);
      }
      p = next;
    } else if (std::memcmp(h, "LE", 2) == 0) {
      uint8_t word[4];
      fi->seek(p + 0x80, SEEK_SET);
      fi->readx(word, 4);
      // The product of two 32-bit fields can leave 64 bits; that is no position in the file.
      int64_t pages = 0;
      if (__builtin_mul_overflow(int64_t{get_le32(h + 0x14)} - 1, int64_t{get_le32(h + 0x28)},
                                 &pages) ||
          pages > file_size)
        return false;
      // This end is measured from the last MZ stub seen, not from this header; the dword at 0x80
      // and the page product are added to it.
      const int64_t end = lastMz + int64_t{get_le32(word)} + pages + int64_t{get_le32(h + 0x2C)};
      // A negative end, e.g. from a zero dword at 0x14, is rejected here.
      if (end < 0 || end > file_size) return false;
      p = end;
    } else if (std::memcmp(h, "Adam", 4) == 0) {
      adamOffset_ = p;
      fi->seek(p, SEEK_SET);
      fi->readx(ih_, AdamHeaderSize);
      return true;
    } else {
      return false;
    }
    // A position outside the file ends the walk as a failed read would.
    if (p < 0 || p > file_size) return false;
  }
  // More than 20 stubs without an Adam header is treated as not this format.
  return false;
}

bool PackTmt::probeUnpack() {
  if (!findAdamHeader()) return false;
  return readPackedHeader(HeaderSearchLength, adamOffset_);
}

void PackTmt::unpackInto(OutputFile* fo) {
  // The stubs are copied unchanged, so the Adam header keeps its offset in the output.
  copyStubTo(fi, fo, adamOffset_);
  ibuf.alloc(std::max<uint64_t>(ph.c_len, 1));
  obuf.alloc(uint64_t{ph.u_len} + OutputSlack);
  fi->seek(adamOffset_ + ph.buf_offset + ph.getPackHeaderSize(), SEEK_SET);
  fi->readx(ibuf, ph.c_len);
  decompressBlock(ibuf.getData(), ph.c_len, obuf.getData(), obuf.getSize());

  // Behind the image: the relocation stream, then (old versions) the call-trick value, the
  // entry point and the distance from the image's end to the data's end.
  uint8_t* data = obuf.getData();
  const uint32_t length = ph.u_len;
  // Old filtered versions keep the call-trick value as a third trailer dword.
  const uint32_t trailer = ph.version < 11 && ph.filter != 0 ? 12 : 8;
  if (length < trailer) raiseCantUnpack("file damaged: no image trailer");
  const uint32_t behindImage = get_le32(data + length - 4);
  // The distance must at least cover the entry point and itself; e.g. length 10000 and 300 give a
  // 9700-byte image with the stream in bytes 9700 to 9992.
  if (behindImage < 8 || behindImage > length) raiseCantUnpack("file damaged: image length");
  const uint32_t imageLength = length - behindImage;
  const uint32_t entry = get_le32(data + length - 8);

  if (ph.filter != 0) {
    Filter filter(ph.level);
    filter.init(ph.filter, 0);
    filter.cto = static_cast<uint8_t>(ph.version >= 11 ? static_cast<uint32_t>(ph.filter_cto)
                                                       : get_le32(data + length - 12) >> 24);
    // Only the image is unfiltered; the stream and trailer behind it are not.
    if (!filter.unfilter(data, imageLength)) raiseFilterProblem();
  }
  const uint8_t* stream = data + imageLength;
  // The stream ends where the entry point dword begins; the returned count sizes the new table
  // built from relocs.
  const uint32_t count = decodeRelocations(&stream, data + length - 8, data, imageLength, true);

  std::memcpy(oh_, ih_, AdamHeaderSize);
  set_le32(oh_ + ImageSize, imageLength);
  set_le32(oh_ + EntryPoint, entry);
  // The relocation size field counts bytes, 4 per entry.
  set_le32(oh_ + RelocationSize, 4 * count);

  // Uses the packed header's sizes from ih_, so the overlay is what follows the packed image and
  // its relocations.
  const int64_t overlay = file_size - int64_t{get_le32(ih_ + RelocationSize)} -
                          int64_t{get_le32(ih_ + ImageSize)} - adamOffset_ - AdamHeaderSize;
  if (overlay < 0) raiseCantUnpack("file damaged: image beyond the end of the file");
  noteOverlay(overlay);
  if (fo == nullptr) return;
  std::vector<uint8_t> table(4 * uint64_t{count});
  for (uint32_t i = 0; i < count; ++i) set_le32(&table[4 * uint64_t{i}], relocs[i] + 4);
  fo->write(oh_, AdamHeaderSize);
  fo->write(obuf, imageLength);
  // The table follows the image in the output.
  fo->write(table.data(), static_cast<int64_t>(table.size()));
  copyOverlayTo(fo, overlay, obuf, length, true);
}

}  // namespace kestrelon::upx
