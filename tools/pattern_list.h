// The pattern list that kestrelon-mkdat reads (NAME<TAB>BODY lines) and the pattern file it
// writes from it.
#ifndef KESTRELON_TOOLS_PATTERN_LIST_H
#define KESTRELON_TOOLS_PATTERN_LIST_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelon::tools {

struct PatternListEntry {
  std::string name;
  std::string body;  // written as given, so a list can hold malformed bodies on purpose
};

struct PatternList {
  std::vector<PatternListEntry> entries;
  std::string error;  // empty when the list was read whole
};

// Reads the lines of `text`; blank lines and lines starting with '#' are skipped, a CR before
// the line end is dropped. Stops at the first line it refuses, with `error` saying why.
PatternList ParsePatternList(std::string_view text);

// The bytes of a pattern file holding the entries in their order.
std::string MakePatternFile(const std::vector<PatternListEntry>& entries, uint16_t version,
                            std::string_view signature);

}  // namespace kestrelon::tools

#endif
