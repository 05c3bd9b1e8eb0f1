// The update server's version file and the version numbers it carries.
//
// The file is a short text of three items: the program (interface), library (engine) and
// pattern versions the server offers, each a version number whose decimal digits abc mean
// version a.b.c. Items end at a comma or a line break; leading blanks are skipped, blank lines
// between items are skipped, and an item may be enclosed in double quotes. An item is read as a
// decimal number as far as it goes and rounded to a whole number, which must fit a signed 16-bit
// integer. An item that does not begin with a number (an empty one, a word, a page of HTML) is
// no version: the text is then no version file.
#ifndef KESTRELON_CONFIG_LIVE_UPDATE_VERSION_FILE_H
#define KESTRELON_CONFIG_LIVE_UPDATE_VERSION_FILE_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelon::live_update {

struct AvailableVersions {
  int16_t program = 0;
  int16_t engine = 0;
  int16_t pattern = 0;
};

// The three versions, or nothing when the text holds fewer than three items, or one of them does
// not begin with a number or lies outside the 16-bit range. Items after the third are not
// looked at.
std::optional<AvailableVersions> ParseVersionFile(std::string_view text);

// The text shown for an available version: 100 to 999 as "a.b.c", 10 to 99 as "0.a.b", 0 to 9
// as "0.0.n". The server is expected to send no other number; one that it sends all the same is
// shown as the plain decimal number, so no value ever leaves a stale text behind.
std::string VersionNumberToText(int number);

// The installed version's number: the text's first, third and fifth characters joined and read
// as a decimal number as far as it goes ("1.0.8" gives 108, "0.8.8" gives 88).
int VersionTextToNumber(std::string_view text);

}  // namespace kestrelon::live_update

#endif
