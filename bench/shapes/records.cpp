/*
 * Gives records their text forms for the matchers: hex bodies, runs free of wildcards, and "Rec.N"
 * names that map one-based numbers to and from record indices.
 */
#include "records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kestrelon::shapes {

std::string HexBody(const Record& record) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string body;
  body.reserve(record.size() * 2);
  for (int16_t element : record) {
    if (element == Wildcard) {
      body += "??";
      continue;
    }
    body += Digits[element >> 4];
    body += Digits[element & 15];
  }
  return body;
}

size_t LongestByteRun(const Record& record) {
  size_t longest = 0;
  size_t run = 0;
  for (int16_t element : record) {
    run = element == Wildcard ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  return longest;
}

namespace {
constexpr char NamePrefix[] = "Rec.";
}

std::string RecordName(size_t index) { return NamePrefix + std::to_string(index + 1); }

int32_t RecordNumberOfName(const char* name) {
  const size_t prefix = std::strlen(NamePrefix);
  if (name == nullptr || std::strncmp(name, NamePrefix, prefix) != 0) return -1;
  char* end = nullptr;
  const long number = std::strtol(name + prefix, &end, 10);
  // The rest of the name must be a positive decimal: "Rec.12" gives 12, while "Rec.0" and
  // "Rec.12x" give -1.
  return *end == '\0' && number > 0 ? static_cast<int32_t>(number) : -1;
}

}  // namespace kestrelon::shapes
