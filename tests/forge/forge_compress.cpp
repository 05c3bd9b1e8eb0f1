// UCL's own compressors: only the tests link them.
#include <ucl/ucl.h>

#include <cstring>
#include <stdexcept>

#include "forge.h"

namespace kestrelon::forge {

namespace {

using Compressor = int (*)(const ucl_bytep, ucl_uint, ucl_bytep, ucl_uintp, ucl_progress_callback_p,
                           int, const struct ucl_compress_config_p, ucl_uintp);

struct MethodSpec {
  Compressor compressor;
  int bitBufferBits;
};

MethodSpec specFor(int method) {
  switch (method) {
    case 2: return {ucl_nrv2b_99_compress, 32};
    case 3: return {ucl_nrv2b_99_compress, 8};
    case 4: return {ucl_nrv2b_99_compress, 16};
    case 5: return {ucl_nrv2d_99_compress, 32};
    case 6: return {ucl_nrv2d_99_compress, 8};
    case 7: return {ucl_nrv2d_99_compress, 16};
    case 8: return {ucl_nrv2e_99_compress, 32};
    case 9: return {ucl_nrv2e_99_compress, 8};
    case 10: return {ucl_nrv2e_99_compress, 16};
    default: throw std::invalid_argument("forge: no such method");
  }
}

}  // namespace

Bytes compress(int method, const Bytes& data, int level) {
  static const bool ready = ucl_init() == UCL_E_OK;
  if (!ready) throw std::runtime_error("forge: ucl_init failed");
  const MethodSpec spec = specFor(method);
  ucl_compress_config_t config;
  std::memset(&config, 0xFF, sizeof config);
  config.bb_endian = 0;
  config.bb_size = spec.bitBufferBits;
  Bytes out(data.size() + data.size() / 8 + 256);
  ucl_uint outLength = static_cast<ucl_uint>(out.size());
  const int r = spec.compressor(data.data(), static_cast<ucl_uint>(data.size()), out.data(),
                                &outLength, nullptr, level, &config, nullptr);
  if (r != UCL_E_OK) throw std::runtime_error("forge: compression failed");
  out.resize(outLength);
  return out;
}

}  // namespace kestrelon::forge
