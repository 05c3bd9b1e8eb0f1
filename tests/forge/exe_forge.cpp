// DOS MZ packing for the tests, written from the format description of packed MZ files.
#include "exe_forge.h"

#include <algorithm>
#include <stdexcept>

#include "exe_family_bytes.h"

namespace kestrelon::forge {

namespace {

// Page count and last-page bytes of an MZ header for a program of `length` bytes.
void putLength(Bytes& header, size_t length) {
  // A length of 1000 gives last 488 and pages 2. A length of 1024 gives last 0 and pages 2,
  // because a full last page is stored as 0.
  le::put16(header, 2, static_cast<uint32_t>(length % 512));
  le::put16(header, 4, static_cast<uint32_t>((length + 511) / 512));
}

size_t exeLength(const Bytes& header) {
  const size_t last = le::get16(header, 2);
  const size_t pages = le::get16(header, 4);
  // Reverses putLength: last 488 and pages 2 give 512 + 488 = 1000.
  return last == 0 ? pages * 512 : (pages - 1) * 512 + last;
}

// Where the decoder's code 0 lands from a linear position: the segment word of the first far
// call at or after it whose segment lies within the limit.
long farCallTarget(const Bytes& image, size_t from, uint16_t limit) {
  // Needs five bytes: the 0x9A byte, the offset word and the segment word. It returns the position
  // of the segment word, or -1 when no call qualifies.
  for (size_t p = from; p + 5 <= image.size(); ++p)
    if (image[p] == 0x9A && le::get16(image, p + 3) <= limit) return static_cast<long>(p + 3);
  return -1;
}

}  // namespace

Bytes makeMzProgram(const MzProgramSpec& spec) {
  Bytes image = sampleBytes(spec.imageLength, spec.seed);
  // Far calls at the relocated words; text bytes never hold 0x9A, so the calls are the only ones.
  for (const MzRelocation& r : spec.relocations) {
    // The linear position is 16 * segment + offset, so segment 2 with offset 0x10 gives 0x30. The
    // opcode goes 3 bytes before it, which is why `at` must be at least 3.
    const size_t at = size_t{16} * r.segment + r.offset;
    if (at < 3 || at + 2 > image.size())
      throw std::invalid_argument("forge: relocation outside the image");
    image[at - 3] = 0x9A;
    le::put16(image, at, spec.farCallSegment);
  }
  const size_t padded = (spec.relocations.size() + 3) / 4 * 4;
  Bytes file = {'M', 'Z'};
  file.resize(32 + 4 * padded, 0);
  // The length counts the header and the load image; the overlay lies beyond it.
  putLength(file, file.size() + image.size());
  le::put16(file, 6, static_cast<uint32_t>(spec.relocations.size()));
  le::put16(file, 8, static_cast<uint32_t>(2 + padded / 4));
  le::put16(file, 10, spec.minParagraphs);
  le::put16(file, 12, spec.maxParagraphs);
  le::put16(file, 14, spec.ss);
  le::put16(file, 16, spec.sp);
  le::put16(file, 20, spec.ip);
  le::put16(file, 22, spec.cs);
  le::put16(file, 24, 0x20);
  for (size_t i = 0; i < spec.relocations.size(); ++i) {
    le::put16(file, 32 + 4 * i, spec.relocations[i].offset);
    le::put16(file, 34 + 4 * i, spec.relocations[i].segment);
  }
  file.insert(file.end(), image.begin(), image.end());
  file.insert(file.end(), spec.overlay.begin(), spec.overlay.end());
  return file;
}

Bytes exeRelocationStream(const Bytes& image, const std::vector<MzRelocation>& relocations,
                          bool farCallSearch) {
  uint16_t limit = 0;
  for (const MzRelocation& r : relocations) {
    const size_t at = size_t{16} * r.segment + r.offset;
    // Limit is the largest segment word found at a relocation inside the image. The far-call
    // search accepts only calls whose segment word is at most this value.
    if (at + 2 <= image.size()) limit = std::max(limit, le::get16(image, at));
  }
  Bytes codes;
  unsigned stops = 0;  // code-1 bytes that stay inside their segment
  bool inGroup = false;
  uint32_t segment = 0;
  uint32_t offset = 0;
  // Each code 1 advances the offset by 254. It counts as a stop only while the offset stays below
  // 0x10000.
  auto skip = [&] {
    codes.push_back(1);
    offset += 254;
    if (offset < 0x10000) ++stops;
  };
  for (const MzRelocation& r : relocations) {
    // A relocation stays in the current group only if it has the same segment and lies at least 2
    // bytes past the last one. A repeated or overlapping one starts a new group with segment delta
    // 0.
    if (inGroup && r.segment == segment && r.offset >= offset + 2) {
      const long target = farCallTarget(image, size_t{16} * segment + offset, limit);
      // Code 0 is written only when the search from the current offset lands exactly on this
      // relocation's word.
      if (farCallSearch && target == static_cast<long>(size_t{16} * segment + r.offset)) {
        codes.push_back(0);
      } else {
        uint32_t delta = r.offset - offset;
        // A delta of 600 gives codes 1, 1 and 92, since 600 - 254 - 254 = 92.
        while (delta > 255) {
          skip();
          delta -= 254;
        }
        codes.push_back(static_cast<uint8_t>(delta));
      }
      offset = r.offset;
      continue;
    }
    if (inGroup)
      while (offset < 0x10000) skip();
    le::push16(codes, r.offset);
    // The segment delta is taken modulo 65536 from the previous group's segment, or from 0 for the
    // first group.
    le::push16(codes, (r.segment - segment) & 0xFFFF);
    segment = r.segment;
    offset = r.offset;
    inGroup = true;
  }
  // The last code-1 ends the stream; it must stay inside its segment to count.
  if (inGroup) {
    if (offset + 254 >= 0x10000)
      throw std::invalid_argument("forge: last relocation too near its segment's end");
    skip();
  }
  // The stop count travels in a 16-bit word.
  if (stops > 0xFFFF) throw std::invalid_argument("forge: relocation stream too long");
  Bytes stream;
  le::push16(stream, stops);
  le::push16(stream, limit);
  stream.insert(stream.end(), codes.begin(), codes.end());
  return stream;
}

Bytes packExe(const Bytes& original, const ExeOptions& o, ExeLayout* layout) {
  if (original.size() < 32 || original[0] != 'M' || original[1] != 'Z')
    throw std::invalid_argument("forge: not an MZ program");
  const Bytes oh(original.begin(), original.begin() + 32);
  const size_t length = exeLength(oh);
  // The load image begins at the header's paragraph count times 16.
  const size_t imageStart = size_t{16} * le::get16(oh, 8);
  if (length > original.size() || imageStart > length)
    throw std::invalid_argument("forge: bad MZ header");
  const Bytes image(original.begin() + static_cast<long>(imageStart),
                    original.begin() + static_cast<long>(length));
  const Bytes overlay(original.begin() + static_cast<long>(length), original.end());
  std::vector<MzRelocation> relocations;
  for (size_t i = 0; i < le::get16(oh, 6); ++i) {
    // Entries are read from the table offset stored at offset 24 of the original, 4 bytes each:
    // offset word, then segment word. `at` throws if the table runs past the file.
    const size_t at = le::get16(oh, 24) + 4 * i;
    relocations.push_back({le::get16(original, at), le::get16(original, at + 2)});
  }

  // Only the trailer bits 0x02-0x20 are taken from the options; bit 0x01 is set below, and only
  // for a program without relocations.
  uint8_t flags = o.trailer & 0x3E;
  Bytes data = image;
  if (relocations.empty() && o.noRelocationFlag) {
    flags |= 0x01;
  } else {
    const Bytes stream = exeRelocationStream(image, relocations, o.farCallSearch);
    data.insert(data.end(), stream.begin(), stream.end());
    // The length word counts itself. An empty stream is 4 bytes (zero stops, zero limit), so its
    // word is 6.
    le::push16(data, static_cast<uint32_t>(stream.size() + 2));
  }
  if (o.editDecompressed) o.editDecompressed(data);
  const Bytes packed = compress(o.method, data, o.level);

  const Bytes header =
      packHeader(imageHeader(o, o.format, data, packed, static_cast<uint32_t>(original.size())));

  Bytes load(o.loaderHead, 0xFC);
  load.insert(load.end(), header.begin(), header.end());
  load.insert(load.end(), packed.begin(), packed.end());
  load.insert(load.end(), o.loaderTail, 0xCB);
  // The trailer in ascending order: IP/CS, SS, SP, minimum and maximum paragraphs.
  Bytes packedHeader(32, 0);
  packedHeader[0] = o.zmSignature ? 'Z' : 'M';
  packedHeader[1] = o.zmSignature ? 'M' : 'Z';
  // IP and CS come first in the trailer when bit 0x02 is set; otherwise they go to offset 28 of
  // the packed header.
  if (flags & 0x02) {
    le::push16(load, le::get16(oh, 20));
    le::push16(load, le::get16(oh, 22));
  } else {
    le::put16(packedHeader, 28, le::get16(oh, 20));
    le::put16(packedHeader, 30, le::get16(oh, 22));
  }
  struct Field {
    uint8_t bit;
    size_t at;
    uint16_t loaderValue;  // what the packed header holds when the trailer carries the field
  };
  // The fields, in trailer order: SS at 14, SP at 16, minimum paragraphs at 10, maximum at 12.
  for (const Field& f : {Field{0x04, 14, 0x0FF0}, Field{0x08, 16, 0x0100}, Field{0x10, 10, 0x0020},
                         Field{0x20, 12, 0x0030}}) {
    if (flags & f.bit) {
      le::push16(load, le::get16(oh, f.at));
      le::put16(packedHeader, f.at, f.loaderValue);
    } else {
      le::put16(packedHeader, f.at, le::get16(oh, f.at));
    }
  }
  // The flag byte ends the load image, which is why layout->flagByte is 32 + load.size() - 1.
  load.push_back(flags);

  // The header is 2 paragraphs, 32 bytes, and the length covers it and the load image but not the
  // overlay.
  putLength(packedHeader, 32 + load.size());
  le::put16(packedHeader, 8, 2);
  le::put16(packedHeader, 20, 0);  // the loader's own entry
  le::put16(packedHeader, 22, 0xFFF0);
  le::put16(packedHeader, 24, 0x1C);

  Bytes file = packedHeader;
  file.insert(file.end(), load.begin(), load.end());
  file.insert(file.end(), overlay.begin(), overlay.end());
  if (layout != nullptr) {
    layout->loadImage = 32;
    layout->header = 32 + o.loaderHead;
    layout->flagByte = 32 + load.size() - 1;
    layout->imageLength = image.size();
    layout->decompressed = data;
  }
  return file;
}

}  // namespace kestrelon::forge
