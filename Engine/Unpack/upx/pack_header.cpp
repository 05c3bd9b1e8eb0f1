#include "pack_header.h"

#include <algorithm>

#include "byte_order.h"
#include "exceptions.h"

namespace kestrelon::upx {

namespace {

bool isSmallDosFormat(int format) { return format == UPX_F_DOS_COM || format == UPX_F_DOS_SYS; }
bool isDosExeFormat(int format) { return format == UPX_F_DOS_EXE || format == UPX_F_DOS_EXEH; }
// The layouts with 32-bit lengths carry a parameter byte after the filter byte.
bool hasFilterParameter(int format) { return !isSmallDosFormat(format) && !isDosExeFormat(format); }

// Sum of the header bytes from offset 4 up to the checksum byte, modulo 251.
int headerChecksum(const uint8_t* header, int size) {
  unsigned sum = 0;
  for (int i = 4; i < size - 1; ++i) sum += header[i];
  return static_cast<int>(sum % 251);
}

// Where the fields of a layout end. The oldest headers are shorter than their layout's
// fields, so this, not only the size table, decides whether a header fits the bytes read.
int fieldsEnd(int format) {
  if (isSmallDosFormat(format)) return 20;
  if (isDosExeFormat(format)) return 25;
  return 28;
}

}  // namespace

int packHeaderSize(int version, int format) {
  if (version <= 3) return 24;
  const bool checksummed = version >= 10;
  if (isSmallDosFormat(format)) return checksummed ? 22 : 20;
  if (isDosExeFormat(format)) return checksummed ? 27 : 25;
  return checksummed ? 32 : 28;
}

int PackHeader::getPackHeaderSize() const { return packHeaderSize(version, format); }

bool PackHeader::fillPackHeader(const uint8_t* buffer, int length) {
  const int offset = find_le32(buffer, length, UPX_MAGIC_LE32);
  buf_offset = offset;
  if (offset < 0) return false;
  const int available = length - offset;
  if (available < 8) raiseCantUnpack("fillPackHeader: buffer to small");
  const uint8_t* p = buffer + offset;
  version = p[4];
  format = p[5];
  method = p[6];
  const int levelByte = p[7];
  level = levelByte & 15;
  filter_cto = 0;
  if (std::max(getPackHeaderSize(), fieldsEnd(format)) > available)
    raiseCantUnpack("fillPackHeader: buffer to small");

  if (format >= 128) {
    u_len = get_be32(p + 8);
    c_len = get_be32(p + 12);
    u_adler = get_be32(p + 16);
    c_adler = get_be32(p + 20);
    u_file_size = get_be32(p + 24);
  } else {
    u_adler = get_le32(p + 8);
    c_adler = get_le32(p + 12);
    if (isSmallDosFormat(format)) {
      u_len = get_le16(p + 16);
      c_len = get_le16(p + 18);
      u_file_size = u_len;
    } else if (isDosExeFormat(format)) {
      u_len = get_le24(p + 16);
      c_len = get_le24(p + 19);
      u_file_size = get_le24(p + 22);
    } else {
      u_len = get_le32(p + 16);
      c_len = get_le32(p + 20);
      u_file_size = get_le32(p + 24);
    }
  }
  const bool hasFilterByte = version >= 10;
  if (hasFilterByte) {
    // The filter byte follows the layout's fields; the checksummed header size checked above
    // covers it and the parameter byte.
    const int filterAt = fieldsEnd(format);
    filter = p[filterAt];
    if (hasFilterParameter(format)) filter_cto = p[filterAt + 1];
  } else {
    // Before version 10 bit 7 of the level byte marks the one filter that existed then.
    if (levelByte & 0x80)
      filter = isSmallDosFormat(format) ? 0x06 : 0x26;
    else
      filter = 0;
  }
  return true;
}

bool PackHeader::checkPackHeader(const uint8_t* header, int length) const {
  if (version == 0xFF) raiseCantUnpack("cannot unpack UPX ;-)");
  const int size = getPackHeaderSize();
  if (length < 1 || length < size) raiseCantUnpack("header corrupted");
  if (version < 10) return true;
  if (header[size - 1] != headerChecksum(header, size)) raiseCantUnpack("header checksum error");
  return true;
}

}  // namespace kestrelon::upx
