// Names as the program shows them. A file or member name is outside input: it may hold line
// breaks, terminal escapes or characters that turn text around, and written raw into a log or a
// label it could forge a line or disguise itself. Shown through DisplayText, every such
// character appears as an escape ("\n", "\x1b", "\u202e") and the rest of the name as it is.
#ifndef KESTRELON_APP_CORE_DISPLAY_TEXT_H
#define KESTRELON_APP_CORE_DISPLAY_TEXT_H

#include <string>
#include <string_view>

namespace kestrelon {

// The text with control characters escaped: C0 controls and DEL ("\t", "\n", "\r", else
// "\xNN"), C1 controls, line and paragraph separators and the bidirectional controls
// ("\uNNNN"), and bytes that are not UTF-8 ("\xNN"). Text without them comes back unchanged.
std::string DisplayText(std::string_view text);

}  // namespace kestrelon

#endif
