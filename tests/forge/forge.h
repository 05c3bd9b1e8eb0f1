// The test-only packer: writes packed files the way the format descriptions lay them out, so
// that the unpacker can be checked against originals byte for byte. It shares nothing with the
// unpacker on purpose: a misreading on either side shows as a failing round trip.
#ifndef KESTRELON_TESTS_FORGE_FORGE_H
#define KESTRELON_TESTS_FORGE_FORGE_H

#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrelon::forge {

using Bytes = std::vector<uint8_t>;

// "0a 1B ff" and the like; blanks and line breaks are ignored.
Bytes hex(std::string_view text);

uint32_t adler32(const uint8_t* data, size_t length, uint32_t start = 1);
inline uint32_t adler32(const Bytes& data, uint32_t start = 1) {
  return adler32(data.data(), data.size(), start);
}

// UCL's compressors for the unpacker's methods 2-7 (NRV2B and NRV2D with 32-bit, 8-bit and
// 16-bit bit buffers), and 8-10 (NRV2E) for tests that expect a refusal.
Bytes compress(int method, const Bytes& data, int level = 8);

// Every field a pack header can carry. The layout follows from version and format.
struct HeaderFields {
  int version = 11;
  int format = 1;
  int method = 2;
  int level = 8;
  uint32_t u_len = 0;
  uint32_t c_len = 0;
  uint32_t u_adler = 1;
  uint32_t c_adler = 1;
  uint32_t u_file_size = 0;
  int filter = 0;              // version 10 and above
  int filter_cto = 0;          // layouts with a cto byte
  bool oldFilterFlag = false;  // below version 10: bit 7 of the level byte
};

int headerSize(int version, int format);
// The header bytes, with the checksum byte from version 10 on.
Bytes packHeader(const HeaderFields& fields);

// The forward call trick (ids 0x01-0x09, 0x11-0x19, 0x24-0x26). False, and the data
// untouched, when the data are too short or too long for the filter. For the cto variants a
// call whose target does not fit 24 bits is left as it is; such a call must not start with the
// cto byte, else the filter cannot be applied (false as well).
bool forwardFilter(int id, Bytes& data, uint32_t addValue, uint8_t cto = 0);

struct PackOptions {
  int version = 11;
  int method = 2;
  int level = 8;
  int filter = 0;  // 0 = none
  uint8_t cto = 0;
};

// The header of a compressed image: lengths and checksums of both, the options' fields.
HeaderFields imageHeader(const PackOptions& options, int format, const Bytes& image,
                         const Bytes& packed, uint32_t fileSize);

// DOS COM and SYS: stub, header at `headerOffset`, compressed image, stub tail.
struct DosOptions : PackOptions {
  int headerOffset = 16;
  size_t tailLength = 32;
};
Bytes packCom(const Bytes& original, const DosOptions& options = {});
Bytes packSys(const Bytes& original, const DosOptions& options = {});

// A TOS program: 28-byte header, text, data, symbols, relocation information; `overlay` is
// what follows the program in the file.
Bytes makeTosProgram(uint32_t textLength, uint32_t dataLength, uint32_t seed, bool absolute);
struct TosOptions : PackOptions {
  int headerOffset = 64;  // position of "UPX!" in the file
  uint32_t flags = 0;
  bool absolute = false;
};
Bytes packTos(const Bytes& program, const Bytes& overlay, const TosOptions& options = {});

// Linux i386: loader, then the file information and the blocks at the block offset, the end
// mark, the header and the block offset as the file's last bytes.
struct LinuxOptions : PackOptions {
  uint32_t blockSize = 512 * 1024;
  size_t loaderLength = 0x200;
};
Bytes packLinux(const Bytes& original, const LinuxOptions& options = {});

// Deterministic test data: text-like bytes that compress, with x86 calls and jumps sprinkled
// in when `withCalls` is set.
Bytes sampleBytes(size_t length, uint32_t seed, bool withCalls = false);

}  // namespace kestrelon::forge

#endif
