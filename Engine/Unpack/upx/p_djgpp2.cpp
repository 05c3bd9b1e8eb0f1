/*
 * Unpacks DJGPP version 2 COFF programs. probeUnpack has readFileHeader locate the COFF headers,
 * behind a go32 stub or at offset 0, record that offset in coffOffset_ and point text_ and data_
 * at the copied section headers. It then refuses DLM files and searches for the pack header in the
 * 1024 bytes from coffOffset_. unpackInto depends on that state and on ph: it writes the stub,
 * decompresses the image, and unfilters the code using the image's own COFF headers. It then
 * repoints text_ and data_ into the image to repair their file pointers, writes the image and
 * appends any Allegro data file found at the end of the input.
 */
#include "p_djgpp2.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "decompress.h"
#include "exceptions.h"
#include "filter.h"

namespace kestrelon::upx {

namespace {

constexpr int HeaderSearchLength = 1024;
constexpr uint64_t OutputSlack = 512;
constexpr uint32_t SignatureMz = 0x5A4D;
constexpr int64_t StubMarkOffset = 512;
constexpr uint32_t CoffMagic = 0x014C;
constexpr uint32_t CoffExecutable = 0x0002;
constexpr uint32_t OptionalMagic = 0x010B;
// Offsets in the COFF headers: file header, optional header, then text, data and bss.
constexpr int FlagsOffset = 18, OptionalHeaderOffset = 20, TextOffset = 48, DataOffset = 88;
// Offsets in a section header.
constexpr int VirtualAddressOffset = 12, SizeOffset = 16, FilePointerOffset = 20;
constexpr uint32_t AllegroChunk = 16384;

}  // namespace

PackDjgpp2::PackDjgpp2(InputFile* f) : Packer(f) {
  // A damaged built-in stub table fails here at construction instead of being written later into
  // an output.
  checkInternal(adler32(BuiltInStub, StubSize, 1) == BuiltInStubAdler, "built-in stub damaged");
}

bool PackDjgpp2::readFileHeader() {
  uint8_t mz[28];
  fi->seek(0, SEEK_SET);
  fi->readx(mz, sizeof mz);
  if (get_le16(mz) == SignatureMz) {
    const uint32_t lastPage = get_le16(mz + 2);
    // The MZ page count counts a partial last page as a whole one; e.g. 3 pages with 100 bytes on
    // the last give 1536 + 100 - 512 = 1124, while a last-page count of 0 leaves 1536.
    coffOffset_ = int64_t{512} * get_le16(mz + 4);
    if (lastPage != 0) coffOffset_ += int64_t{lastPage} - 512;
    char mark[8];
    fi->seek(StubMarkOffset, SEEK_SET);
    fi->readx(mark, sizeof mark);
    // Only stubs carrying the go32 mark are taken; any other MZ program is not this format.
    if (std::memcmp(mark, "go32stub", sizeof mark) != 0) return false;
    fi->seek(coffOffset_, SEEK_SET);
    // A stub with fewer than 168 bytes behind it fails the unpack rather than returning false, so
    // no other format gets to probe the file.
    if (fi->read(coffHeaders_, CoffHeadersSize) != CoffHeadersSize)
      raiseCantUnpack("skipping djgpp symlink");
  } else {
    // Without an MZ signature the COFF file header itself must start the file.
    coffOffset_ = 0;
    fi->seek(0, SEEK_SET);
    fi->readx(coffHeaders_, CoffHeadersSize);
  }
  // The file header must carry the 0x14C magic and the executable flag, and the optional header
  // that follows the 20-byte file header must start with 0x10B.
  if (get_le16(coffHeaders_) != CoffMagic ||
      !(get_le16(coffHeaders_ + FlagsOffset) & CoffExecutable) ||
      get_le16(coffHeaders_ + OptionalHeaderOffset) != OptionalMagic)
    return false;
  // These point into the header copy; unpackInto reads the data size through data_ before it
  // repoints both into the image.
  text_ = coffHeaders_ + TextOffset;
  data_ = coffHeaders_ + DataOffset;
  return true;
}

bool PackDjgpp2::isDlm() {
  try {
    uint8_t word[4];
    fi->seek(coffOffset_, SEEK_SET);
    fi->readx(word, 4);
    // The first dword of the COFF headers is taken as a file position of the DLM mark; a position
    // below 0 or beyond coffOffset_ + 4 means no DLM.
    const int64_t at = get_le32_signed(word);
    if (at < 0 || at > coffOffset_ + 4) return false;
    fi->seek(at, SEEK_SET);
    fi->readx(word, 4);
    return std::memcmp(word, "DLMF", 4) == 0;
  } catch (const IOException&) {
    // A failed read, such as a position past the end, counts as no DLM rather than as an error.
    return false;
  }
}

bool PackDjgpp2::probeUnpack() {
  if (!readFileHeader()) return false;
  if (isDlm()) raiseCantUnpack("can't handle DLM");
  // buf_offset found here is relative to coffOffset_, which unpackInto adds back.
  return readPackedHeader(HeaderSearchLength, coffOffset_);
}

void PackDjgpp2::writeStub(OutputFile* fo) {
  // A null output, as in a test run, and the no-stub option both skip the stub.
  if (fo == nullptr || opt->format.noStub) return;
  if (coffOffset_ > 0) {
    // The input's own stub is copied byte for byte, so the COFF image keeps its position in the
    // output.
    copyStubTo(fi, fo, coffOffset_);
  } else {
    printInfo("Adding stub: %ld bytes", static_cast<long>(StubSize));
    fo->write(BuiltInStub, StubSize);
  }
}

void PackDjgpp2::unpackInto(OutputFile* fo) {
  writeStub(fo);
  // At least one byte, so a zero c_len still gets a buffer.
  ibuf.alloc(std::max<uint64_t>(ph.c_len, 1));
  obuf.alloc(uint64_t{ph.u_len} + OutputSlack);
  // The compressed data starts right after the pack header, whose buf_offset counts from the COFF
  // start.
  const int64_t dataOffset = coffOffset_ + ph.buf_offset + ph.getPackHeaderSize();
  fi->seek(dataOffset, SEEK_SET);
  fi->readx(ibuf, ph.c_len);
  decompressBlock(ibuf.getData(), ph.c_len, obuf.getData(), obuf.getSize());

  // The image begins with its own COFF headers, which describe the unpacked program.
  if (ph.u_len < CoffHeadersSize) raiseCantUnpack("file damaged: no COFF headers");
  uint8_t* image = obuf.getData();
  if (ph.filter != 0) {
    // The image's own headers replace the input's; data_ still points into coffHeaders_, so the
    // next line reads the unpacked program's data size.
    std::memcpy(coffHeaders_, image, CoffHeadersSize);
    const uint32_t dataSize = get_le32(data_ + SizeOffset);
    if (dataSize > ph.u_len) raiseCantUnpack("file damaged: data section larger than the image");
    Filter filter(ph.level);
    // The filter's base is the text address rounded down to 512 bytes, e.g. 0x10A8 gives 0x1000.
    filter.init(ph.filter, get_le32(text_ + VirtualAddressOffset) & ~uint32_t{0x1FF});
    if (ph.version < 11) {
      uint8_t word[4];
      // The file position was left here by the read of the compressed data above.
      fi->readx(word, 4);  // right behind the compressed data
      filter.cto = static_cast<uint8_t>(get_le32(word) >> 24);
    } else {
      filter.cto = static_cast<uint8_t>(ph.filter_cto);
    }
    // A filter that cannot run over this length was not applied by packing either.
    if (!filter.unfilter(image, ph.u_len - dataSize)) raiseFilterProblem();
  }
  // From here on the section headers are edited inside the image that gets written.
  text_ = image + TextOffset;
  data_ = image + DataOffset;
  // The text file pointer keeps only its offset within a 512-byte block, e.g. 0x10A8 becomes 0xA8,
  // and data is placed right behind text at 0xA8 plus the text size.
  const uint32_t textPointer = get_le32(text_ + FilePointerOffset) & 0x1FF;
  set_le32(text_ + FilePointerOffset, textPointer);
  set_le32(data_ + FilePointerOffset, textPointer + get_le32(text_ + SizeOffset));
  // All checks have run by now; a null output ends before any writing or data file copy.
  if (fo == nullptr) return;
  fo->write(obuf, ph.u_len);
  copyAllegroDataFile(fo);
}

void PackDjgpp2::copyAllegroDataFile(OutputFile* fo) {
  uint32_t remaining = 0;
  try {
    uint8_t trailer[8];
    fi->seek(-8, SEEK_END);
    fi->readx(trailer, sizeof trailer);
    // The data file is recognised only by the last 8 bytes: the tag "slh+" followed by a
    // big-endian length.
    if (std::memcmp(trailer, "slh+", 4) != 0) return;
    remaining = get_be32(trailer + 4);
    // The length counts back from the end of the input, so the copy includes the 8-byte trailer
    // itself.
    fi->seek(-int64_t{remaining}, SEEK_END);
  } catch (const IOException&) {
    return;  // no data file: the file is too short for one or its length reaches too far
  }
  MemBuffer chunk(AllegroChunk);
  // Copies in 16 KiB pieces; e.g. 40000 bytes go as 16384, 16384 and 7232.
  while (remaining != 0) {
    const uint32_t n = std::min(remaining, AllegroChunk);
    fi->readx(chunk, n);
    fo->write(chunk, n);
    remaining -= n;
  }
}

}  // namespace kestrelon::upx
