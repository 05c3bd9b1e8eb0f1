// TMT packing for the tests, written from the format description of packed Adam images.
#include "tmt_forge.h"

#include <algorithm>
#include <stdexcept>

#include "exe_family_bytes.h"

namespace kestrelon::forge {

namespace {

constexpr size_t AdamHeader = 44;

// The packer's delta stream: positions start at -4, one to seven bytes a delta, 0 ends it.
void appendRelocationStream(Bytes& out, const std::vector<uint32_t>& positions) {
  // Positions must ascend: a zero or negative difference fails the short ranges, and a negative
  // one is cut to 32 bits in the seven-byte form. Starting at -4 makes a first position of 0 a
  // delta of 4, the single byte 04.
  int64_t last = -4;
  for (uint32_t position : positions) {
    const auto delta = static_cast<uint64_t>(int64_t{position} - last);
    if (delta >= 1 && delta <= 0xEF) {
      out.push_back(static_cast<uint8_t>(delta));
    } else if (delta >= 0xF0 && delta < 0x100000) {
      out.push_back(static_cast<uint8_t>(0xF0 | delta >> 16));
      out.push_back(static_cast<uint8_t>(delta));
      out.push_back(static_cast<uint8_t>(delta >> 8));
    } else {
      // Larger or out-of-range deltas use the escape F0 00 00 followed by the full 32-bit delta.
      for (uint8_t b : {uint8_t{0xF0}, uint8_t{0}, uint8_t{0}}) out.push_back(b);
      le::push32(out, static_cast<uint32_t>(delta));
    }
    last = position;
  }
  out.push_back(0);
}

}  // namespace

// Lays out the 44-byte header (image length at 16, entry at 24, relocation byte count at 40), then
// the image, one 32-bit word per relocation, and the overlay. packTmt reads back these same
// offsets.
Bytes makeAdamProgram(const AdamSpec& s) {
  Bytes file = {'A', 'd', 'a', 'm'};
  file.resize(AdamHeader, 0);
  for (size_t i = 4; i < AdamHeader; ++i) file[i] = static_cast<uint8_t>(0x11 * i);
  le::put32(file, 16, static_cast<uint32_t>(s.imageLength));
  le::put32(file, 24, s.entry);
  le::put32(file, 40, static_cast<uint32_t>(4 * s.relocations.size()));
  const Bytes image = sampleBytes(s.imageLength, s.seed, true);
  file.insert(file.end(), image.begin(), image.end());
  for (uint32_t r : s.relocations) le::push32(file, r);
  file.insert(file.end(), s.overlay.begin(), s.overlay.end());
  return file;
}

// The MZ page fields come from the requested length even when the stub is padded to 64 bytes. For
// 600 bytes, offset 2 holds 88 and offset 4 holds 2 pages.
Bytes makeMzStub(size_t length, uint32_t newHeader) {
  Bytes stub = sampleBytes(std::max<size_t>(length, 64), static_cast<uint32_t>(length));
  std::fill(stub.begin(), stub.begin() + 64, 0);
  stub[0] = 'M';
  stub[1] = 'Z';
  le::put16(stub, 2, static_cast<uint32_t>(length % 512));
  le::put16(stub, 4, static_cast<uint32_t>((length + 511) / 512));
  le::put16(stub, 8, 4);
  le::put16(stub, 24, newHeader != 0 ? 0x40 : 0x1C);
  le::put32(stub, 60, newHeader);
  return stub;
}

// Unlike the MZ stub, the page count is not rounded up. The seed is length + 1, so the body
// differs from an MZ stub of the same length.
Bytes makeBwStub(size_t length) {
  Bytes stub = sampleBytes(std::max<size_t>(length, 64), static_cast<uint32_t>(length) + 1);
  std::fill(stub.begin(), stub.begin() + 64, 0);
  stub[0] = 'B';
  stub[1] = 'W';
  le::put16(stub, 2, static_cast<uint32_t>(length % 512));
  le::put16(stub, 4, static_cast<uint32_t>(length / 512));
  return stub;
}

Bytes packTmt(const Bytes& file, size_t adamOffset, const TmtOptions& o) {
  if (o.version < 10 && o.filter != 0 && o.filter != 0x26)
    throw std::invalid_argument("forge: old TMT headers know filter 0x26 only");
  const Bytes header(file.begin() + static_cast<long>(adamOffset),
                     file.begin() + static_cast<long>(adamOffset + AdamHeader));
  const size_t imageStart = adamOffset + AdamHeader;
  const size_t imageLength = le::get32(header, 16);
  const size_t relocationBytes = le::get32(header, 40);
  Bytes image(file.begin() + static_cast<long>(imageStart),
              file.begin() + static_cast<long>(imageStart + imageLength));
  std::vector<uint32_t> positions;
  // Each stored relocation word is 4 past the position that the packer records.
  for (size_t at = imageStart + imageLength; at < imageStart + imageLength + relocationBytes;
       at += 4)
    positions.push_back(le::get32(file, at) - 4);
  const Bytes overlay(file.begin() + static_cast<long>(imageStart + imageLength + relocationBytes),
                      file.end());

  // The unpacker unfilters, then turns each relocated word back in stream order.
  for (auto p = positions.rbegin(); p != positions.rend(); ++p)
    std::reverse(image.begin() + *p, image.begin() + *p + 4);
  if (o.filter != 0 && !forwardFilter(o.filter, image, 0, o.cto))
    throw std::invalid_argument("forge: filter cannot be applied");
  Bytes data = image;
  appendRelocationStream(data, positions);
  if (o.version < 11 && o.filter != 0) le::push32(data, uint32_t{o.cto} << 24 | 0x00C0FFEE);
  le::push32(data, le::get32(header, 24));
  // The last word counts every byte after the image, itself included. For example, a 5-byte stream
  // plus the entry word plus this word gives 13.
  le::push32(data, static_cast<uint32_t>(data.size() + 4 - imageLength));
  // The hook runs after every trailer word is in place, so it edits exactly the bytes that get
  // compressed.
  if (o.editDecompressed) o.editDecompressed(data);
  const Bytes packed = compress(o.method, data, o.level);
  HeaderFields h = imageHeader(o, 8, data, packed, static_cast<uint32_t>(file.size()));
  if (o.version < 11) h.filter_cto = (o.cto + 1) & 0xFF;

  // The loader area is filled with 0x90 bytes. The rewritten entry at offset 24 is loaderLength,
  // where the pack header begins.
  Bytes packedImage(o.loaderLength, 0x90);
  const Bytes packHeaderBytes = packHeader(h);
  packedImage.insert(packedImage.end(), packHeaderBytes.begin(), packHeaderBytes.end());
  packedImage.insert(packedImage.end(), packed.begin(), packed.end());
  packedImage.insert(packedImage.end(), 32, 0xC3);
  // The packed image's relocation table holds two fixed 32-bit entries.
  const Bytes packedRelocations = hex("10 00 00 00 20 00 00 00");

  // Bytes before the Adam header, such as a stub, are copied through unchanged.
  Bytes out(file.begin(), file.begin() + static_cast<long>(adamOffset));
  Bytes adam = header;
  le::put32(adam, 16, static_cast<uint32_t>(packedImage.size()));
  le::put32(adam, 24, static_cast<uint32_t>(o.loaderLength));
  le::put32(adam, 40, static_cast<uint32_t>(packedRelocations.size()));
  out.insert(out.end(), adam.begin(), adam.end());
  out.insert(out.end(), packedImage.begin(), packedImage.end());
  out.insert(out.end(), packedRelocations.begin(), packedRelocations.end());
  out.insert(out.end(), overlay.begin(), overlay.end());
  return out;
}

}  // namespace kestrelon::forge
