/*
 * Maps a numeric answer code of the command layer to its display text by binary search in a fixed
 * table of code and text rows. The table is a constexpr array kept in ascending code order, and a
 * compile-time check enforces that order, which the lookup depends on. Codes that fall in gaps of
 * the table, such as 258 or 283, and codes past its end give nullopt rather than a text.
 */
#include "mci_error_text.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace kestrelon::ui {
namespace {

// One table row; the text points at a string literal, so rows never own memory.
struct ErrorText {
  uint32_t code;
  const char* text;
};

// The size 75 must equal the number of rows listed: with fewer rows the remaining entries are
// value-initialized to code 0 and a null text, which breaks the ascending order and trips the
// static_assert below; with more rows the array does not compile.
constexpr std::array<ErrorText, 75> Texts = {{
    {257, "Invalid Device ID"},
    {259, "Unrecognized Keyword"},
    {261, "Unrecognized Command"},
    {262, "Hardware"},
    {263, "Invalid Device Name"},
    {264, "Out Of Memory"},
    {265, "Device Open"},
    {266, "Can't Load Driver"},
    {267, "Missing Command String"},
    {268, "Param Overflow"},
    {269, "Missing String Arguments"},
    {270, "Bad Gnteger"},
    {271, "Parser Internal"},
    {272, "Driver Internal"},
    {273, "Missing Parameter"},
    {274, "Unsupported Function"},
    {275, "File Not Found"},
    {276, "Device Not Ready"},
    {277, "Internal"},
    {278, "Driver"},
    {279, "Can Not Use All"},
    {280, "Multiple"},
    {281, "Extension Not Found"},
    {282, "Out of Range"},
    {284, "Flags Not Compatible"},
    {286, "File Not Saved"},
    {287, "Device Type Required"},
    {288, "Device Locked"},
    {289, "Duplicate Alias"},
    {290, "Bad Constant"},
    {291, "Must Use Shareable"},
    {292, "Missing Device Name"},
    {293, "Bad Time Format"},
    {294, "No Closing Quote"},
    {295, "Duplicate Flags"},
    {296, "Invalid File"},
    {297, "Null Parameter Block"},
    {298, "Unnamed Resource"},
    {299, "New Requires Alias"},
    {300, "Notify On Auto Open"},
    {301, "No Element Allowed"},
    {302, "Nonapplicable Function"},
    {303, "Illegal For Auto Open"},
    {304, "Filename Required"},
    {305, "Extra Characters"},
    {306, "Device Not Installed"},
    {307, "Get CD"},
    {308, "Set CD"},
    {309, "Set Drive"},
    {310, "Device Length"},
    {311, "Device ord length"},
    {312, "No Integer"},
    {320, "Wave - Output In Use"},
    {321, "Wave - Set Output In Use"},
    {322, "Wave - Input In Use"},
    {323, "Wave - Set Input In Use"},
    {324, "Wave - Output unspecified"},
    {325, "Wave - Input Unspecified"},
    {326, "Wave - Output unsuitable"},
    {327, "Wave - Set Output Unsuitable"},
    {328, "Wave - Input Unsuitable"},
    {329, "Wave - Set Input Unsuitable"},
    {336, "Seq - Div Incompatible"},
    {337, "Seq - Port In Use"},
    {338, "Seq - Port Nonexistent"},
    {339, "Seq - Port Map No Device"},
    {340, "Seq - Port Misc Error"},
    {341, "Seq - Timer"},
    {342, "Seq - Port Unspecified"},
    {343, "Seq - No Midi Present"},
    {346, "No Window"},
    {347, "Create Window"},
    {348, "File Read"},
    {349, "File Write"},
    {512, "Custom Driver Base"},
}};

// Adjacent equal codes still pass this check, and for such a duplicate the lookup returns the
// first row.
static_assert(std::is_sorted(Texts.begin(), Texts.end(),
                             [](const ErrorText& a, const ErrorText& b) {
                               return a.code < b.code;
                             }));

}  // namespace

// lower_bound gives the first row whose code is not less than the one asked for. For example, 283
// lands on the 284 row, the codes differ and the answer is nullopt; 600 runs past the 512 row to
// end() and is also nullopt.
std::optional<QString> MciErrorText(uint32_t code) {
  auto it =
      std::lower_bound(Texts.begin(), Texts.end(), code,
                       [](const ErrorText& row, uint32_t wanted) { return row.code < wanted; });
  if (it == Texts.end() || it->code != code) return std::nullopt;
  // Every text in the table is plain ASCII, so Latin-1 conversion keeps it unchanged.
  return QString::fromLatin1(it->text);
}

}  // namespace kestrelon::ui
