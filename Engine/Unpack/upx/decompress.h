// The decompression methods: UCL's safe NRV2B and NRV2D decompressors in their three
// bit-buffer widths, and its Adler-32. No compressor is linked into the product.
#ifndef KESTRELON_UNPACK_UPX_DECOMPRESS_H
#define KESTRELON_UNPACK_UPX_DECOMPRESS_H

#include <cstdint>

namespace kestrelon::upx {

enum Method : int {
  M_NRV2B_LE32 = 2,
  M_NRV2B_8 = 3,
  M_NRV2B_LE16 = 4,
  M_NRV2D_LE32 = 5,
  M_NRV2D_8 = 6,
  M_NRV2D_LE16 = 7,
  M_NRV2E_LE32 = 8,
  M_NRV2E_LE16 = 10,
};

// Decompresses `inputLength` bytes; `outputLength` holds the room on entry and the bytes
// produced on return. 0 or the negative UCL error code; a method other than 2-7 raises
// InternalError "unknown decompression method".
int decompressMethod(const uint8_t* input, uint32_t inputLength, uint8_t* output,
                     uint32_t* outputLength, int method);

uint32_t adler32(const void* buffer, uint32_t length, uint32_t start);

// UCL's initialisation for library version 0x010100; writes the failure lines to the standard
// error stream and returns false when it fails.
bool initUcl();

}  // namespace kestrelon::upx

#endif
