// The pack header "UPX!" that every packed file carries near its start or its loader.
#ifndef KESTRELON_UNPACK_UPX_PACK_HEADER_H
#define KESTRELON_UNPACK_UPX_PACK_HEADER_H

#include <cstdint>

namespace kestrelon::upx {

inline constexpr uint32_t UPX_MAGIC_LE32 = 0x21585055;  // "UPX!"

// Executable format numbers carried in the header.
enum FormatId : int32_t {
  UPX_F_DOS_COM = 1,
  UPX_F_DOS_SYS = 2,
  UPX_F_DOS_EXE = 3,
  UPX_F_DJGPP2_COFF = 4,
  UPX_F_WATCOM_LE = 5,
  UPX_F_DOS_EXEH = 7,
  UPX_F_TMT_ADAM = 8,
  UPX_F_WIN32_PE = 9,
  UPX_F_LINUX_i386 = 10,
  UPX_F_ATARI_TOS = 129,
};

struct PackHeader {
  int32_t magic;
  int32_t version;
  int32_t format;
  int32_t method;
  int32_t level;
  uint32_t u_len;
  uint32_t c_len;
  uint32_t u_adler;
  uint32_t c_adler;
  uint32_t u_file_size;
  int32_t filter;
  int32_t filter_cto;
  int32_t unused;
  int32_t buf_offset;
  int32_t max_offset_found;
  int32_t max_match_found;
  int32_t max_run_found;
  int32_t first_offset_found;

  // Finds "UPX!" in the buffer, records its offset and reads every field; false when there is
  // no magic. A header cut by the end of the buffer raises "fillPackHeader: buffer to small".
  bool fillPackHeader(const uint8_t* buffer, int length);
  // The header and checksum checks; `length` counts from the magic to the end of the bytes.
  bool checkPackHeader(const uint8_t* header, int length) const;
  int getPackHeaderSize() const;
};

// The header size for a version and format, as the header layouts define it.
int packHeaderSize(int version, int format);

}  // namespace kestrelon::upx

#endif
