// What a single file name must be before Kestrelon creates a file under it, shared by the unzip
// interface (which refuses other names) and the archive scan (which picks its own name then).
#ifndef KESTRELON_PLATFORM_FILE_NAME_H
#define KESTRELON_PLATFORM_FILE_NAME_H

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace kestrelon {

// ASCII upper case of one character: how names are compared without regard to case.
inline char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The longest name one folder entry may have.
inline constexpr std::size_t MaxFileNameBytes = 255;

// A C0 control byte or DEL: bytes a name may carry on disk that no one should see written raw.
inline bool IsControlByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

inline bool HasControlByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), IsControlByte);
}

// One folder entry's name that can be created as it is: 1 to 255 bytes, not "." or "..", no
// "/" and no control byte.
inline bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name.size() <= MaxFileNameBytes && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && !HasControlByte(name);
}

}  // namespace kestrelon

#endif
