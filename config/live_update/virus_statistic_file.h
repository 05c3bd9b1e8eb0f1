// Reading the found-virus statistic file KESTRELON.KVT that the scan leaves behind: a count
// line, then one virus name a line.
#ifndef KESTRELON_CONFIG_LIVE_UPDATE_VIRUS_STATISTIC_FILE_H
#define KESTRELON_CONFIG_LIVE_UPDATE_VIRUS_STATISTIC_FILE_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelon::live_update {

// The names to send, in file order (none for a count of 0). Nothing when the file is to stay
// for the next live update: a count that is not a number, is negative or is over 10, or fewer
// names than the count. A name is its whole line without the blanks around it: the scan writes
// one name a line, and a name may hold commas.
std::optional<std::vector<std::string>> ParseVirusStatistic(std::string_view text);

}  // namespace kestrelon::live_update

#endif
