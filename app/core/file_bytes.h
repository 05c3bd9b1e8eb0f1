// Small file helpers of the scan core.
#ifndef KESTRELON_APP_CORE_FILE_BYTES_H
#define KESTRELON_APP_CORE_FILE_BYTES_H

#include <cstddef>
#include <optional>
#include <string>

namespace kestrelon {

// The whole content of a regular file, or its first `limit` bytes; nullopt when it cannot be
// opened or read, or is no regular file (a FIFO is refused without waiting for a writer). Every
// data file the program reads goes through here.
std::optional<std::string> ReadWholeFile(const std::string& path,
                                         std::size_t limit = static_cast<std::size_t>(-1));

// A number with two decimals and at least one digit before the point ("0.00").
std::string TwoDecimals(double value);

}  // namespace kestrelon

#endif
