/*
 * Splits the text into lines, reads the first as a signed 16-bit count and takes that many
 * following lines as names, trimmed of spaces and tabs. NextLine consumes the view it is given, so
 * each call moves on through the text. Lines after the counted ones are ignored.
 */
#include "virus_statistic_file.h"

#include "app/core/program_state.h"

namespace kestrelon::live_update {
namespace {

// Only spaces and tabs count as blanks. A line made only of them gives an empty view, so its name
// is empty.
std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The next line without its CR LF (or LF), or nothing at the end of the text.
std::optional<std::string_view> NextLine(std::string_view& text) {
  if (text.empty()) return std::nullopt;
  const auto end = text.find('\n');
  std::string_view line = text.substr(0, end);
  // With no LF left, the rest of the text is taken whole, so a last line without a line end still
  // counts.
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The count as the scan writes it (" 3 "), a 16-bit number.
std::optional<int> Count(std::string_view line) {
  std::string_view digits = Trimmed(line);
  bool negative = false;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // Five digits allow up to 99999, so this keeps -32768 to 32767: "-32768" passes, "32768" fails.
  if (value > 32767 + (negative ? 1 : 0)) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace

std::optional<std::vector<std::string>> ParseVirusStatistic(std::string_view text) {
  const auto countLine = NextLine(text);
  if (!countLine) return std::nullopt;
  const auto count = Count(*countLine);
  // A count of 0 gives an empty list, which the caller treats as sent, so the file is then
  // deleted.
  if (!count || *count < 0 || *count > static_cast<int>(MaxFoundViruses)) return std::nullopt;
  std::vector<std::string> names;
  while (static_cast<int>(names.size()) < *count) {
    const auto line = NextLine(text);
    if (!line) return std::nullopt;
    names.emplace_back(Trimmed(*line));
  }
  return names;
}

}  // namespace kestrelon::live_update
