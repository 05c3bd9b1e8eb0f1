/*
 * Case-insensitive text helpers over string_view that compare byte by byte in ASCII lower case.
 * FindNoCase is the base that the contains, starts, ends and replace helpers are built on.
 * LeadingNumber reads a signed decimal with an overflow guard, and TrimBlanks cuts spaces from
 * both ends of a view without copying.
 */
#include "markup_text.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace kestrelon::ui {

namespace {

// The cast to unsigned char keeps std::tolower defined for bytes above 127.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Used only by LeadingNumber; TrimBlanks removes spaces alone.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

// A start position past the end makes the loop condition false at once, giving npos.
std::size_t FindNoCase(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    if (EqualNoCase(text.substr(i, needle.size()), needle)) return i;
  }
  return std::string_view::npos;
}

bool ContainsNoCase(std::string_view text, std::string_view needle) {
  return FindNoCase(text, needle) != std::string_view::npos;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         EqualNoCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The value accumulates in 64 bits and stops as soon as it passes 2147483648, so long runs of
// digits cannot overflow. That one extra value is allowed so that "-2147483648" still fits.
// Examples: " -42x" gives -42, "2147483648" gives overflowValue, and "abc" or "-" give 0.
int32_t LeadingNumber(std::string_view text, int32_t overflowValue) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return overflowValue;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min()) {
    return overflowValue;
  }
  return static_cast<int32_t>(value);
}

std::string RemoveAllNoCase(std::string_view text, std::string_view needle) {
  return ReplaceAllNoCase(text, needle, {});
}

std::string ReplaceAllNoCase(std::string_view text, std::string_view needle,
                             std::string_view replacement) {
  // An empty needle would match at the same position again and again without advancing, so the
  // text is returned unchanged.
  if (needle.empty()) return std::string(text);
  std::string out;
  std::size_t from = 0;
  // Matches do not overlap, because the search resumes after each one; removing "aa" from "aaa"
  // leaves "a".
  for (std::size_t at = FindNoCase(text, needle); at != std::string_view::npos;
       at = FindNoCase(text, needle, from)) {
    out.append(text.substr(from, at - from)).append(replacement);
    from = at + needle.size();
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace kestrelon::ui
