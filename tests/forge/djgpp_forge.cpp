// DJGPP COFF packing for the tests, written from the format description of packed COFF files.
#include "djgpp_forge.h"

#include <algorithm>
#include <stdexcept>

#include "exe_family_bytes.h"

namespace kestrelon::forge {

namespace {

// 168 bytes hold the file header, the optional header and three 40-byte section headers; the last
// one starts at 128 and ends at 128 + 40 = 168.
constexpr size_t HeadersSize = 168;
// Section headers and, in each, the fields the packer touches.
constexpr size_t TextSection = 48, DataSection = 88, BssSection = 128;
// Offsets inside one section header. The size field is the one named HeaderBytes, and packDjgpp
// reads and rewrites these same offsets.
constexpr size_t Address = 12, HeaderBytes = 16, FilePointer = 20;

// Writes the same address at offsets 8 and 12 of the section header and the flags at 36. Every
// other byte keeps the zero that makeCoffImage put there.
void putSection(Bytes& h, size_t at, const char* name, uint32_t address, uint32_t size,
                uint32_t pointer, uint32_t flags) {
  // The name is copied up to its terminator into the 8 bytes before offset 8, so it must have at
  // most 8 characters. `at` throws if it would run past the headers.
  for (size_t i = 0; name[i] != 0; ++i) h.at(at + i) = static_cast<uint8_t>(name[i]);
  le::put32(h, at + 8, address);
  le::put32(h, at + Address, address);
  le::put32(h, at + HeaderBytes, size);
  le::put32(h, at + FilePointer, pointer);
  le::put32(h, at + 36, flags);
}

}  // namespace

Bytes makeCoffImage(const CoffSpec& s) {
  Bytes image(HeadersSize, 0);
  const auto text = static_cast<uint32_t>(s.textLength);
  const auto data = static_cast<uint32_t>(s.dataLength);
  // Rounds the end of text up to a 4 KB boundary. With the defaults, 0x10A8 + 6000 = 0x2818, plus
  // 0xFFF gives 0x3817, and masking that gives 0x3000.
  const uint32_t dataAddress = (s.textAddress + text + 0xFFF) & ~0xFFFu;
  le::put16(image, 0, 0x014C);
  le::put16(image, 2, 3);  // sections
  le::put16(image, 16, 28);
  le::put16(image, 18, 0x010F);  // relocations stripped, executable, no line numbers or symbols
  le::put16(image, 20, 0x010B);
  le::put32(image, 24, text);
  le::put32(image, 28, data);
  le::put32(image, 32, 0x400);
  le::put32(image, 36, s.textAddress);
  le::put32(image, 40, s.textAddress);
  le::put32(image, 44, dataAddress);
  // Text lies right behind the headers and data right behind text. The bss section gets file
  // pointer 0 because it has no bytes in the file.
  putSection(image, TextSection, ".text", s.textAddress, text, HeadersSize, 0x20);
  putSection(image, DataSection, ".data", dataAddress, data, HeadersSize + text, 0x40);
  putSection(image, BssSection, ".bss", dataAddress + data, 0x400, 0, 0x80);
  // Calls are sprinkled only into text, so a filter finds something to change. Data uses seed + 1,
  // which keeps it from repeating the text bytes.
  const Bytes code = sampleBytes(s.textLength, s.seed, true);
  const Bytes values = sampleBytes(s.dataLength, s.seed + 1);
  image.insert(image.end(), code.begin(), code.end());
  image.insert(image.end(), values.begin(), values.end());
  return image;
}

Bytes makeGo32Stub(uint16_t pages, uint16_t lastPage) {
  // A lastPage of 0 means the last page is full. With pages 2: lastPage 0 gives 1024 bytes, and
  // lastPage 8 gives 2 * 512 + 8 - 512 = 520, the least that leaves room for the 8-byte mark at
  // offset 512.
  const size_t length = lastPage == 0 ? size_t{pages} * 512 : size_t{pages} * 512 + lastPage - 512;
  if (length < 520) throw std::invalid_argument("forge: stub too short for its mark");
  Bytes stub = sampleBytes(length, pages);
  stub[0] = 'M';
  stub[1] = 'Z';
  // Zeroes the rest of the 32-byte header so that the fields not set below read as zero.
  std::fill(stub.begin() + 2, stub.begin() + 32, 0);
  le::put16(stub, 2, lastPage);
  le::put16(stub, 4, pages);
  le::put16(stub, 8, 32);  // a 512-byte header: the program begins with the mark
  le::put16(stub, 24, 0x1C);
  const char mark[] = "go32stub";
  for (size_t i = 0; i < 8; ++i) stub[512 + i] = static_cast<uint8_t>(mark[i]);
  return stub;
}

Bytes makeAllegroDataFile(size_t length, uint32_t seed) {
  if (length < 8) throw std::invalid_argument("forge: data file shorter than its trailer");
  Bytes file = sampleBytes(length - 8, seed);
  for (char c : {'s', 'l', 'h', '+'}) file.push_back(static_cast<uint8_t>(c));
  // Writes the total length big-endian, shifting by 24, 16, 8 and 0. For length 100 the last four
  // bytes are 00 00 00 64.
  for (int i = 3; i >= 0; --i) file.push_back(static_cast<uint8_t>(length >> (8 * i)));
  return file;
}

Bytes packDjgpp(const Bytes& coff, const DjgppOptions& o) {
  if (coff.size() < HeadersSize) throw std::invalid_argument("forge: COFF image without headers");
  if (o.version < 10 && o.filter != 0 && o.filter != 0x26)
    throw std::invalid_argument("forge: old COFF headers know filter 0x26 only");
  Bytes image = coff;
  // Packing leaves the section file pointers as they lay in the stubbed input.
  le::put32(image, TextSection + FilePointer, le::get32(coff, TextSection + FilePointer) + 0x800);
  le::put32(image, DataSection + FilePointer, 0x7FFF1234);
  // The filter runs over everything but the data section, headers included. Its add value is the
  // text address rounded down to 512, so 0x10A8 becomes 0x1000.
  if (o.filter != 0) {
    const uint32_t dataSize = le::get32(coff, DataSection + HeaderBytes);
    Bytes code(image.begin(), image.end() - dataSize);
    if (!forwardFilter(o.filter, code, le::get32(coff, TextSection + Address) & ~0x1FFu, o.cto))
      throw std::invalid_argument("forge: filter cannot be applied");
    // A call pattern inside the headers could be rewritten too, so the fields read back from them
    // must still match the input.
    if (le::get32(code, TextSection + Address) != le::get32(coff, TextSection + Address) ||
        le::get32(code, DataSection + HeaderBytes) != dataSize)
      throw std::invalid_argument("forge: the filter changed the section headers");
    std::copy(code.begin(), code.end(), image.begin());
  }
  if (o.editImage) o.editImage(image);
  const Bytes packed = compress(o.method, image, o.level);
  HeaderFields h = imageHeader(o, 4, image, packed, static_cast<uint32_t>(coff.size()));
  // For example, cto 0x80 is stored as 0x81, and cto 0xFF wraps to 0x00.
  if (o.version < 11) h.filter_cto = (o.cto + 1) & 0xFF;

  Bytes file = o.stub;
  Bytes headers(coff.begin(), coff.begin() + HeadersSize);
  // The text size in the stored headers covers the loader and the compressed data. With the
  // default loader 0x200 and 3000 packed bytes it is 3512.
  le::put32(headers, TextSection + HeaderBytes,
            static_cast<uint32_t>(o.loaderLength + packed.size()));
  file.insert(file.end(), headers.begin(), headers.end());
  file.insert(file.end(), o.loaderLength, 0x90);
  const Bytes header = packHeader(h);
  file.insert(file.end(), header.begin(), header.end());
  file.insert(file.end(), packed.begin(), packed.end());
  if (o.version < 11) {
    // The cto is the fourth of these bytes, so read as a little-endian 32-bit value it is the top
    // byte.
    for (uint8_t b : {uint8_t{0x5A}, uint8_t{0xA5}, uint8_t{0x3C}, o.cto}) file.push_back(b);
  }
  file.insert(file.end(), 64, 0xC3);  // the loader's rest
  // An empty `allegro` adds nothing.
  file.insert(file.end(), o.allegro.begin(), o.allegro.end());
  return file;
}

}  // namespace kestrelon::forge
