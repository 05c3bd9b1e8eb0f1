/*
 * Maps the header's method numbers onto UCL's safe NRV2B and NRV2D decompressors, runs one of them
 * over a buffer, computes UCL's Adler-32 and initialises the library. decompressMethod takes its
 * function from decompressorFor, so any method the switch does not list becomes an internal error
 * rather than a data error.
 */
#include "decompress.h"

#include <ucl/ucl.h>

#include <cstdio>

#include "console.h"
#include "exceptions.h"

namespace kestrelon::upx {

namespace {

using Decompressor = int (*)(const ucl_bytep, ucl_uint, ucl_bytep, ucl_uintp, ucl_voidp);

Decompressor decompressorFor(int method) {
  switch (method) {
    case M_NRV2B_LE32: return ucl_nrv2b_decompress_safe_le32;
    case M_NRV2B_8: return ucl_nrv2b_decompress_safe_8;
    case M_NRV2B_LE16: return ucl_nrv2b_decompress_safe_le16;
    case M_NRV2D_LE32: return ucl_nrv2d_decompress_safe_le32;
    case M_NRV2D_8: return ucl_nrv2d_decompress_safe_8;
    case M_NRV2D_LE16: return ucl_nrv2d_decompress_safe_le16;
    // The NRV2E methods 8 and 10 also land here, so they raise InternalError in decompressMethod.
    default: return nullptr;
  }
}

constexpr ucl_uint32 RequestedUclVersion = 0x010100;

}  // namespace

int decompressMethod(const uint8_t* input, uint32_t inputLength, uint8_t* output,
                     uint32_t* outputLength, int method) {
  const Decompressor decompressor = decompressorFor(method);
  if (decompressor == nullptr) raiseInternalError("unknown decompression method");
  // The room is copied into UCL's own unsigned type and back, so the caller gets the produced
  // count even when the call fails.
  ucl_uint produced = *outputLength;
  const int r = decompressor(input, inputLength, output, &produced, nullptr);
  *outputLength = produced;
  return r;
}

uint32_t adler32(const void* buffer, uint32_t length, uint32_t start) {
  // A zero length returns the start value without touching the buffer, so a null buffer is
  // accepted in that case.
  if (length == 0) return start;
  checkInternal(buffer != nullptr, "adler32 without a buffer");
  return ucl_adler32(start, static_cast<const ucl_bytep>(buffer), length);
}

bool initUcl() {
  // Passes the requested version and the sizes of this build's types; any result other than
  // UCL_E_OK counts as failure.
  if (__ucl_init2(RequestedUclVersion, static_cast<int>(sizeof(short)),
                  static_cast<int>(sizeof(int)), static_cast<int>(sizeof(long)),
                  static_cast<int>(sizeof(ucl_uint32)), static_cast<int>(sizeof(ucl_uint)), -1,
                  static_cast<int>(sizeof(char*)), static_cast<int>(sizeof(ucl_voidp)),
                  static_cast<int>(sizeof(ucl_compress_t))) == UCL_E_OK)
    return true;
  writeStderrLine("ucl_init() failed - check your UCL installation !");
  if (ucl_version() != RequestedUclVersion) {
    char line[160];
    std::snprintf(
        line, sizeof line, "library version conflict (%lx, %lx) - check your UCL installation !",
        static_cast<unsigned long>(RequestedUclVersion), static_cast<unsigned long>(ucl_version()));
    writeStderrLine(line);
  }
  return false;
}

}  // namespace kestrelon::upx
