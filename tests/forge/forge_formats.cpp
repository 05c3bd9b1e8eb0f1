// Each format's packed file, wrapped around the compressed original as the format
// descriptions lay it out.
#include <stdexcept>

#include "forge.h"

namespace kestrelon::forge {

namespace {

void appendLe32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void appendBe32(Bytes& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void appendBe16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

}  // namespace

// The header for one compressed image, checksums included.
HeaderFields imageHeader(const PackOptions& o, int format, const Bytes& image, const Bytes& packed,
                         uint32_t fileSize) {
  HeaderFields h;
  h.version = o.version;
  h.format = format;
  h.method = o.method;
  h.level = o.level;
  h.u_len = static_cast<uint32_t>(image.size());
  h.c_len = static_cast<uint32_t>(packed.size());
  h.u_adler = adler32(image);
  h.c_adler = adler32(packed);
  h.u_file_size = fileSize;
  h.filter = o.version >= 10 ? o.filter : 0;
  h.filter_cto = o.cto;
  h.oldFilterFlag = o.version < 10 && o.filter != 0;
  return h;
}

namespace {

Bytes packDos(int format, uint32_t callTrickBase, const Bytes& original, const DosOptions& o) {
  if (original.size() > 0xFFFF) throw std::invalid_argument("forge: DOS image above 64 KiB");
  if (o.version < 10 && o.filter != 0 && o.filter != 0x06)
    throw std::invalid_argument("forge: old DOS headers know filter 6 only");
  Bytes image = original;
  if (o.filter != 0) forwardFilter(o.filter, image, callTrickBase, o.cto);
  const Bytes packed = compress(o.method, image, o.level);
  const auto size = static_cast<uint32_t>(original.size());
  Bytes file(static_cast<size_t>(o.headerOffset), 0x90);  // the stub's first part
  append(file, packHeader(imageHeader(o, format, image, packed, size)));
  append(file, packed);
  file.insert(file.end(), o.tailLength, 0xC3);
  return file;
}

}  // namespace

Bytes packCom(const Bytes& original, const DosOptions& options) {
  return packDos(1, 0x100, original, options);
}

Bytes packSys(const Bytes& original, const DosOptions& options) {
  return packDos(2, 0, original, options);
}

Bytes makeTosProgram(uint32_t textLength, uint32_t dataLength, uint32_t seed, bool absolute) {
  Bytes p;
  appendBe16(p, 0x601A);
  appendBe32(p, textLength);
  appendBe32(p, dataLength);
  appendBe32(p, 0x100);  // bss
  appendBe32(p, 0);      // symbols
  appendBe32(p, 0);      // reserved
  appendBe32(p, 0);      // flags
  appendBe16(p, absolute ? 1 : 0);
  append(p, sampleBytes(textLength + dataLength, seed));
  if (!absolute) append(p, hex("00 00 00 02 04 08 04 00"));  // relocation information
  return p;
}

Bytes packTos(const Bytes& program, const Bytes& overlay, const TosOptions& o) {
  if (program.size() < 28) throw std::invalid_argument("forge: TOS program without a header");
  // Packing moves the program's header behind its body.
  Bytes image(program.begin() + 28, program.end());
  image.insert(image.end(), program.begin(), program.begin() + 28);
  const Bytes packed = compress(o.method, image, o.level);

  Bytes text(static_cast<size_t>(o.headerOffset - 28), 0x4E);
  append(text,
         packHeader(imageHeader(o, 129, image, packed, static_cast<uint32_t>(program.size()))));
  append(text, packed);
  text.insert(text.end(), 8, 0x4E);
  while (text.size() % 4 != 0) text.push_back(0x71);

  Bytes file;
  appendBe16(file, 0x601A);
  appendBe32(file, static_cast<uint32_t>(text.size()));
  appendBe32(file, 0);       // data
  appendBe32(file, 0x1000);  // bss
  appendBe32(file, 0);       // symbols
  appendBe32(file, 0);       // reserved
  appendBe32(file, o.flags);
  appendBe16(file, o.absolute ? 1 : 0);
  append(file, text);
  if (!o.absolute) appendLe32(file, 0);  // the packed program's empty relocation information
  append(file, overlay);
  return file;
}

Bytes packLinux(const Bytes& original, const LinuxOptions& o) {
  Bytes file = hex("7f 45 4c 46 01 01 01 00");  // the loader is an i386 program of its own
  file.resize(o.loaderLength, 0xCC);
  const auto blockOffset = static_cast<uint32_t>(file.size());
  if (o.version >= 9) {
    appendLe32(file, 0x0BADF00D);
    appendLe32(file, static_cast<uint32_t>(original.size()));
    appendLe32(file, o.blockSize);
  } else {
    appendLe32(file, 0);
  }
  uint32_t uAdler = 1;
  uint32_t cAdler = 1;
  uint32_t uTotal = 0;
  uint32_t cTotal = 0;
  for (size_t at = 0; at < original.size(); at += o.blockSize) {
    const size_t n = std::min<size_t>(o.blockSize, original.size() - at);
    const Bytes block(original.begin() + static_cast<long>(at),
                      original.begin() + static_cast<long>(at + n));
    Bytes packed = compress(o.method, block, o.level);
    if (packed.size() >= block.size()) packed = block;  // stored
    appendLe32(file, static_cast<uint32_t>(block.size()));
    appendLe32(file, static_cast<uint32_t>(packed.size()));
    append(file, packed);
    uAdler = adler32(block, uAdler);
    cAdler = adler32(packed, cAdler);
    uTotal += static_cast<uint32_t>(block.size());
    cTotal += static_cast<uint32_t>(packed.size());
  }
  appendLe32(file, 0);  // end mark
  HeaderFields h;
  h.version = o.version;
  h.format = 10;
  h.method = o.method;
  h.level = o.level;
  h.u_len = uTotal;
  h.c_len = cTotal;
  h.u_adler = uAdler;
  h.c_adler = cAdler;
  h.u_file_size = static_cast<uint32_t>(original.size());
  append(file, packHeader(h));
  appendLe32(file, blockOffset);
  return file;
}

Bytes sampleBytes(size_t length, uint32_t seed, bool withCalls) {
  static const char* const words[] = {"scan ", "file ", "packed ", "data ", "\r\n",  "KESTRELON ",
                                      "00 ",   "the ",  "call ",   "jump ", "table "};
  Bytes out;
  out.reserve(length);
  uint32_t state = seed * 2654435761u + 1;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  while (out.size() < length) {
    const uint32_t r = next();
    if (withCalls && r % 7 == 0) {
      out.push_back(r % 2 ? 0xE8 : 0xE9);
      const uint32_t operand = next() % 0x4000;
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(operand >> (8 * i)));
      continue;
    }
    for (const char* w = words[r % (sizeof words / sizeof words[0])]; *w; ++w)
      out.push_back(static_cast<uint8_t>(*w));
  }
  out.resize(length);
  return out;
}

}  // namespace kestrelon::forge
