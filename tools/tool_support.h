// The small helpers the developer tools share: failing with a line on standard error, reading
// a number argument, writing the output file.
#ifndef KESTRELON_TOOLS_TOOL_SUPPORT_H
#define KESTRELON_TOOLS_TOOL_SUPPORT_H

#include <optional>
#include <string>
#include <string_view>

namespace kestrelon::tools {

// Writes "TOOL: MESSAGE" to standard error and answers the exit code 1.
int Fail(const char* tool, const std::string& message);

// A decimal number from 0 to `max`, the whole text; nothing otherwise.
std::optional<int> ParseNumber(const char* text, int max);

// Creates or empties the file and writes all of `bytes`; false when any of it fails.
bool WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace kestrelon::tools

#endif
