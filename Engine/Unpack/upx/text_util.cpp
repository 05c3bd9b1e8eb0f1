/*
 * Helpers for console text: base names, method names, centring and ratios.
 */
#include "text_util.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "exceptions.h"

namespace kestrelon::upx {

const char* fileBaseName(const char* name) {
  if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') name += 2;
  const char* base = name;
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

bool formatMethodName(char* out, size_t size, int method, int level) {
  const char* name = "???";
  if (method >= 2 && method <= 4)
    name = "NRV2B";
  else if (method >= 5 && method <= 7)
    name = "NRV2D";
  else if (method >= 8 && method <= 10)
    name = "NRV2E";
  if (level >= 1)
    std::snprintf(out, size, "%s/%d", name, level);
  else
    std::snprintf(out, size, "%s", name);
  return name[0] != '?';
}

void centerText(char* out, size_t size, const char* text) {
  const size_t length = std::strlen(text);
  checkInternal(size > 0 && length < size, "centerText");
  const size_t width = size - 1;
  std::memset(out, ' ', width);
  // A width of 9 and a length of 4 start the text at (9 - 4) / 2 = 2.
  std::memcpy(out + (width - length) / 2, text, length);
  out[width] = '\0';
}

uint32_t getRatio(uint64_t uncompressedLength, uint64_t compressedLength) {
  if (uncompressedLength == 0) return compressedLength != 0 ? 1000000 : 0;
  // Adding 5 rounds at the fourth place: 3 of 7 gives 428571 + 5 = 428576.
  return static_cast<uint32_t>(compressedLength * 1000000 / uncompressedLength + 5);
}

}  // namespace kestrelon::upx
