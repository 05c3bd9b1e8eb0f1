// Finding a file by name without regard to case. The staged update files keep the spelling of
// the one list in program_files.h, yet what Update installs and what the start-up clears away
// is whatever spelling stands in the staging folder.
#ifndef KESTRELON_PLATFORM_NAME_LOOKUP_H
#define KESTRELON_PLATFORM_NAME_LOOKUP_H

#include <string>
#include <string_view>
#include <vector>

namespace kestrelon {

// The paths of the entries in `folder` whose names equal `name` without regard to ASCII case,
// ordered by name in byte order (so a choice among them never depends on the order the folder
// happens to list them in). Empty when there are none or the folder cannot be read.
std::vector<std::string> EntriesNamedAlike(const std::string& folder, std::string_view name);

// Whether two names are the same without regard to ASCII case.
bool NamesAlike(std::string_view a, std::string_view b);

}  // namespace kestrelon

#endif
