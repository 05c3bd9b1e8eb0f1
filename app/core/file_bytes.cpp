#include "file_bytes.h"

#include <cfloat>
#include <charconv>

#include "platform/posix_file.h"

namespace kestrelon {

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t limit) {
  // A FIFO or a device in a data file's place must not hang the program, nor pass as the file.
  return posix::ReadRegularFile(path.c_str(), posix::Links::Follow, limit);
}

// The scan shows two of these for every file; printf's general machinery is the slow way there.
std::string TwoDecimals(double value) {
  char text[DBL_MAX_10_EXP + 8];  // every finite double, its sign and two decimals
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  return error == std::errc() ? std::string(text, end) : "0.00";
}

}  // namespace kestrelon
