// The file-type list and the scan-pattern builders.
#ifndef KESTRELON_APP_CORE_FILE_TYPES_H
#define KESTRELON_APP_CORE_FILE_TYPES_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "program_state.h"

namespace kestrelon {

inline constexpr std::size_t BuiltInFileTypeCount = 31;

// Appends one entry to State().fileTypes (description and extension cut or blank-padded to
// their fixed lengths). Beyond MaxFileTypes entries nothing is added.
void AddFileType(FileTypeCategory category, std::string_view description,
                 std::string_view extension, int16_t enabled);

// Makes State().fileTypes the 31 built-in entries.
void AddBuiltInFileTypes();

// The 27 built-in patterns.
inline constexpr std::array<std::string_view, 27> DefaultScanPatterns = {
    "*.EXE", "*.ZIP", "*.DLL",  "*.SCR", "*.BAT", "*.COM", "*.DOC", "*.DOT", "*.HLP",
    "*.HTA", "*.HTM", "*.HTML", "*.INI", "*.JS",  "*.JSE", "*.LNK", "*.MDB", "*.MSG",
    "*.OCX", "*.PPS", "*.RTF",  "*.SYS", "*.VBS", "*.VXD", "*.XLA", "*.XLS", "*.PIF"};

void UseDefaultPatterns();
void UseAllFilesPattern();
// One pattern per file type whose flag is True; with none, the defaults and CustomTypesScan 0.
void UseCustomPatterns();

// Cuts or blank-pads text to exactly `length` bytes.
std::string FixedLength(std::string_view text, std::size_t length);

// Text without its leading and trailing blanks.
std::string TrimBlanks(std::string_view text);

}  // namespace kestrelon

#endif
