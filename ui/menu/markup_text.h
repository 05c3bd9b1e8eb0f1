// Text helpers shared by the caption parsers: keyword searches without regard to letter case
// and the lenient number reading that the mark-up uses.
#ifndef KESTRELON_UI_MENU_MARKUP_TEXT_H
#define KESTRELON_UI_MENU_MARKUP_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrelon::ui {

// Position of `needle` in `text` from `from` on, compared without regard to ASCII case;
// std::string_view::npos when absent.
std::size_t FindNoCase(std::string_view text, std::string_view needle, std::size_t from = 0);
bool EqualNoCase(std::string_view a, std::string_view b);
bool ContainsNoCase(std::string_view text, std::string_view needle);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);

// Leading and trailing blanks removed.
std::string_view TrimBlanks(std::string_view text);

// The decimal number at the start of `text`: blanks skipped, an optional sign, then digits up
// to the first character that cannot continue the number. No digits give 0; a number that
// does not fit into 32 bits gives `overflowValue`.
int32_t LeadingNumber(std::string_view text, int32_t overflowValue = 0);

// Every occurrence of `needle` (any letter case) removed, or replaced by `replacement`.
std::string RemoveAllNoCase(std::string_view text, std::string_view needle);
std::string ReplaceAllNoCase(std::string_view text, std::string_view needle,
                             std::string_view replacement);

}  // namespace kestrelon::ui

#endif
