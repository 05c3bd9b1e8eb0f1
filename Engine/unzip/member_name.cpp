#include "member_name.h"

#include <algorithm>

namespace kestrelon::unzip {

std::string_view MemberBaseName(std::string_view storedName) {
  const auto slash = storedName.rfind('/');
  return slash == std::string_view::npos ? storedName : storedName.substr(slash + 1);
}

std::optional<std::string> SafeMemberFileName(std::string_view storedName) {
  // Control characters are refused in the whole stored name, not just the base: a name that
  // carries them was made to mislead whoever reads the report.
  const bool hasControl = std::any_of(storedName.begin(), storedName.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
  const std::string_view base = MemberBaseName(storedName);
  if (hasControl || base.empty() || base == "." || base == "..") return std::nullopt;
  return std::string(base);
}

}  // namespace kestrelon::unzip
