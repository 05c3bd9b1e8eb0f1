#include "display_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace kestrelon {
namespace {

// Length of the well-formed UTF-8 sequence at the start of `text` and its code point, or 0 for
// a byte that starts none (stray continuation bytes, overlong forms, surrogates, beyond U+10FFFF).
std::size_t DecodeUtf8(std::string_view text, char32_t& codePoint) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  return length;
}

// Characters beyond ASCII that act instead of showing: the C1 controls, the line and paragraph
// separators, and the marks, embeddings, overrides and isolates that reorder text.
bool IsHiddenControl(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void AppendEscape(std::string& out, const char* format, unsigned value) {
  char escape[8];
  std::snprintf(escape, sizeof escape, format, value);
  out += escape;
}

}  // namespace

std::string DisplayText(std::string_view text) {
  // Nearly every name is printable ASCII all through, and comes back as it is.
  const auto plain = std::find_if(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte >= 0x7F;
  });
  std::string shown(text.begin(), plain);
  text.remove_prefix(shown.size());
  if (text.empty()) return shown;
  shown.reserve(shown.size() + text.size());
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.front());
    if (byte >= 0x20 && byte < 0x7F) {
      shown += text.front();
      text.remove_prefix(1);
      continue;
    }
    if (byte < 0x80) {
      if (byte == '\t')
        shown += "\\t";
      else if (byte == '\n')
        shown += "\\n";
      else if (byte == '\r')
        shown += "\\r";
      else
        AppendEscape(shown, "\\x%02x", byte);
      text.remove_prefix(1);
      continue;
    }
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8(text, codePoint);
    if (length == 0) {
      AppendEscape(shown, "\\x%02x", byte);
      text.remove_prefix(1);
    } else {
      if (IsHiddenControl(codePoint))
        AppendEscape(shown, "\\u%04x", codePoint);
      else
        shown.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return shown;
}

}  // namespace kestrelon
