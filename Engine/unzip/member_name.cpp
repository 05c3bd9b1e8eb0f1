#include "member_name.h"

#include "platform/file_name.h"

namespace kestrelon::unzip {

std::string_view MemberBaseName(std::string_view storedName) {
  const auto slash = storedName.rfind('/');
  return slash == std::string_view::npos ? storedName : storedName.substr(slash + 1);
}

std::optional<std::string> SafeMemberFileName(std::string_view storedName) {
  // Control characters are refused in the whole stored name, not just the base: a name that
  // carries them was made to mislead whoever reads the report.
  const std::string_view base = MemberBaseName(storedName);
  if (HasControlByte(storedName) || !IsPlainFileName(base)) return std::nullopt;
  return std::string(base);
}

}  // namespace kestrelon::unzip
