#include "version_file.h"

#include <array>
#include <cmath>
#include <limits>

namespace kestrelon::live_update {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number an item begins with, as far as it goes: blanks, a sign, digits and a fraction.
// Anything else ends it. An item with no digit in front holds no number at all: an error page
// or a login page in the place of the version file must not read as versions 0.
std::optional<double> LeadingNumber(std::string_view item) {
  std::size_t i = 0;
  while (i < item.size() && IsBlank(item[i])) ++i;
  bool negative = false;
  if (i < item.size() && (item[i] == '-' || item[i] == '+')) negative = item[i++] == '-';
  std::size_t digits = 0;
  double value = 0;
  for (; i < item.size() && IsDigit(item[i]); ++i, ++digits) value = value * 10 + (item[i] - '0');
  if (i < item.size() && item[i] == '.') {
    double scale = 0.1;
    for (++i; i < item.size() && IsDigit(item[i]); ++i, ++digits, scale /= 10)
      value += (item[i] - '0') * scale;
  }
  if (digits == 0) return std::nullopt;
  return negative ? -value : value;
}

// Reads the items of a version file one by one.
class ItemReader {
 public:
  explicit ItemReader(std::string_view text) : text_(text) {}

  // The next item's text (quotes removed), or nothing at the end.
  std::optional<std::string_view> Next() {
    for (;;) {
      while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
      if (pos_ >= text_.size()) return std::nullopt;
      // A line with nothing on it is no item; an empty place between commas is one.
      if (IsLineBreak(text_[pos_]) && afterLineBreak_) {
        SkipDelimiter();
        continue;
      }
      break;
    }
    std::string_view item;
    if (text_[pos_] == '"') {
      const std::size_t start = ++pos_;
      while (pos_ < text_.size() && text_[pos_] != '"') ++pos_;
      item = text_.substr(start, pos_ - start);
      // Whatever stands between the closing quote and the delimiter is not part of the item.
      while (pos_ < text_.size() && text_[pos_] != ',' && !IsLineBreak(text_[pos_])) ++pos_;
    } else {
      const std::size_t start = pos_;
      while (pos_ < text_.size() && text_[pos_] != ',' && !IsLineBreak(text_[pos_])) ++pos_;
      item = text_.substr(start, pos_ - start);
    }
    SkipDelimiter();
    return item;
  }

 private:
  void SkipDelimiter() {
    if (pos_ >= text_.size()) return;
    afterLineBreak_ = IsLineBreak(text_[pos_]);
    // CR LF is one line break.
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  bool afterLineBreak_ = true;  // the start of the text counts as the start of a line
};

std::optional<int16_t> VersionItem(std::string_view item) {
  const auto number = LeadingNumber(item);
  if (!number) return std::nullopt;
  const double rounded = std::nearbyint(*number);  // halves go to the even number
  if (!(rounded >= std::numeric_limits<int16_t>::min() &&
        rounded <= std::numeric_limits<int16_t>::max())) {
    return std::nullopt;
  }
  return static_cast<int16_t>(rounded);
}

}  // namespace

std::optional<AvailableVersions> ParseVersionFile(std::string_view text) {
  ItemReader reader(text);
  std::array<int16_t, 3> numbers{};
  for (int16_t& number : numbers) {
    const auto item = reader.Next();
    if (!item) return std::nullopt;
    const auto value = VersionItem(*item);
    if (!value) return std::nullopt;
    number = *value;
  }
  return AvailableVersions{numbers[0], numbers[1], numbers[2]};
}

std::string VersionNumberToText(int number) {
  const std::string t = std::to_string(number);
  if (number >= 100 && number <= 999) return {t[0], '.', t[1], '.', t[2]};
  if (number >= 10 && number <= 99) return {'0', '.', t[0], '.', t[1]};
  if (number >= 0 && number <= 9) return "0.0." + t;
  return t;
}

int VersionTextToNumber(std::string_view text) {
  std::string digits;
  for (std::size_t i : {0, 2, 4}) {
    if (i < text.size()) digits += text[i];
  }
  int value = 0;
  for (char c : digits) {
    if (!IsDigit(c)) break;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace kestrelon::live_update
