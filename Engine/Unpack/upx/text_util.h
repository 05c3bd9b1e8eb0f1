// Small text operations of the console layer.
#ifndef KESTRELON_UNPACK_UPX_TEXT_UTIL_H
#define KESTRELON_UNPACK_UPX_TEXT_UTIL_H

#include <cstddef>
#include <cstdint>

namespace kestrelon::upx {

// The part after the last "/" or "\", with a leading drive letter and colon skipped.
const char* fileBaseName(const char* name);
bool formatMethodName(char* out, size_t size, int method, int level);
// size - 1 characters: the text centred among blanks (left of centre on an odd difference).
void centerText(char* out, size_t size, const char* text);
// compressed x 1,000,000 / uncompressed, rounded at the fourth place.
uint32_t getRatio(uint64_t uncompressedLength, uint64_t compressedLength);

}  // namespace kestrelon::upx

#endif
