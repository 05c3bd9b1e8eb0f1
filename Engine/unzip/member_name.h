// Which name an archive member may be written under.
#ifndef KESTRELON_UNZIP_MEMBER_NAME_H
#define KESTRELON_UNZIP_MEMBER_NAME_H

#include <optional>
#include <string>
#include <string_view>

namespace kestrelon::unzip {

// The text after the last "/" of a stored name, or the whole name.
std::string_view MemberBaseName(std::string_view storedName);

// The base name a member may be created under, or nothing when the name is refused: empty
// (a folder entry), ".", "..", longer than a file name may be (255 bytes), or a stored name
// holding a NUL or any other control character.
std::optional<std::string> SafeMemberFileName(std::string_view storedName);

}  // namespace kestrelon::unzip

#endif
