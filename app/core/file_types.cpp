/*
 * Holds the 31 built-in file types and fills State().fileTypes with fixed-length copies of them
 * through AddFileType. The pattern builders then set State().scanPatterns: the 27 defaults, "*.*"
 * alone, or one "*.EXT" per enabled type. UseCustomPatterns reads the entries that AddFileType or
 * AddBuiltInFileTypes left, and when none is enabled it falls back to the defaults and clears the
 * CustomTypesScan setting.
 */
#include "file_types.h"

namespace kestrelon {
namespace {

// enabled becomes True16 or False16 when the entry is copied into the state.
struct BuiltInFileType {
  FileTypeCategory category;
  std::string_view description;
  std::string_view extension;
  bool enabled;
};

using C = FileTypeCategory;
constexpr std::array<BuiltInFileType, BuiltInFileTypeCount> BuiltInFileTypes = {{
    {C::Apps, "[EXE] (Executable)", "EXE", true},
    {C::Apps, "[DLL] (Dynamic Link Library)", "DLL", true},
    {C::Apps, "[OCX] (ActiveX Elements)", "OCX", true},
    {C::Apps, "[COM] (Executable)", "COM", true},
    {C::Apps, "[PIF] (Program Information Files)", "PIF", true},
    {C::Apps, "[SCR] (Screen Saver Files)", "SCR", true},
    {C::Apps, "[BAT] (Batch Command Files)", "BAT", true},
    {C::Drivers, "[SYS] (NT Drivers)", "SYS", true},
    {C::Drivers, "[VXD] (9x Drivers)", "VXD", true},
    {C::Office, "[DOC] (Microsoft Word)", "DOC", true},
    {C::Office, "[DOT] (Microsoft Word)", "DOT", true},
    {C::Office, "[RTF] (Rich Text Files)", "RTF", true},
    {C::Office, "[XLS] (Microsoft Excel)", "XLS", true},
    {C::Office, "[XLA] (Microsoft Excel Addin)", "XLA", true},
    {C::Office, "[MDB] (Microsoft Access DB)", "MDB", true},
    {C::Office, "[PPS] (Microsoft PowerPoint)", "PPS", true},
    {C::Office, "[VBS] (Visual Basic Script)", "VBS", true},
    {C::Packer, "[ARJ] (Packed Archiv)", "ARJ", true},
    {C::Packer, "[LZH] (Packed Archiv)", "LZH", true},
    {C::Packer, "[ZIP] (Packed Archiv)", "ZIP", true},
    {C::Inet, "[JS] (JAVA Script)", "JS", true},
    {C::Inet, "[JSE] (JAVA Script Extension)", "JSE", true},
    {C::Inet, "[CLASS] (JAVA Class Moduls)", "CLASS", true},
    {C::Inet, "[HTA] (HTML - Applications)", "HTA", true},
    {C::Inet, "[HTM] (HTM - Files)", "HTM", true},
    {C::Inet, "[HTML] (HTML - Files)", "HTML", true},
    {C::Inet, "[MSG] (Message - Files)", "MSG", false},
    {C::Other, "[LNK] (Windows Shortcuts)", "LNK", true},
    {C::Other, "[HLP] (Windows Help Files)", "HLP", true},
    {C::Other, "[INI] (INI Files)", "INI", true},
    {C::Other, "[VIR] (KES Quarantine Files)", "VIR", true},
}};

// Drops every blank, not only the padding: an extension "EXE" padded by FixedLength becomes "EXE"
// again, and UseCustomPatterns builds "*.EXE" from it.
std::string WithoutBlanks(std::string_view text) {
  std::string result;
  for (char c : text)
    if (c != ' ') result += c;
  return result;
}

}  // namespace

std::string FixedLength(std::string_view text, std::size_t length) {
  // Longer text is cut, shorter text is padded: "EXE" at length 5 becomes "EXE" followed by two
  // blanks.
  std::string result(text.substr(0, length));
  result.resize(length, ' ');
  return result;
}

std::string TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  // Text that is empty or all blanks gives "".
  if (first == std::string_view::npos) return "";
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

void AddFileType(FileTypeCategory category, std::string_view description,
                 std::string_view extension, int16_t enabled) {
  auto& entries = State().fileTypes.entries;
  // Once the list is full, further entries are dropped without a sign.
  if (entries.size() >= MaxFileTypes) return;
  entries.push_back({category, FixedLength(description, FileTypeDescriptionLength),
                     FixedLength(extension, FileTypeExtensionLength), enabled});
}

void AddBuiltInFileTypes() {
  // Clearing first keeps repeated calls from adding the built-ins twice.
  State().fileTypes.entries.clear();
  for (const auto& type : BuiltInFileTypes)
    AddFileType(type.category, type.description, type.extension, type.enabled ? True16 : False16);
}

void UseDefaultPatterns() {
  auto& patterns = State().scanPatterns.patterns;
  patterns.assign(DefaultScanPatterns.begin(), DefaultScanPatterns.end());
}

void UseAllFilesPattern() { State().scanPatterns.patterns = {"*.*"}; }

void UseCustomPatterns() {
  auto& state = State();
  std::vector<std::string> patterns;
  for (const auto& type : state.fileTypes.entries)
    if (type.enabled == True16 && patterns.size() < MaxScanPatterns)
      patterns.push_back("*." + WithoutBlanks(type.extension));
  if (patterns.empty()) {
    UseDefaultPatterns();
    // CustomTypesScan is reset so the setting no longer claims a custom scan that has no patterns.
    state.settings.CustomTypesScan = 0;
    return;
  }
  state.scanPatterns.patterns = std::move(patterns);
}

}  // namespace kestrelon
