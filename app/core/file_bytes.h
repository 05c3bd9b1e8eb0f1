// Small file helpers of the scan core.
#ifndef KESTRELON_APP_CORE_FILE_BYTES_H
#define KESTRELON_APP_CORE_FILE_BYTES_H

#include <optional>
#include <string>

namespace kestrelon {

// The whole content of a file; nullopt when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// A number with two decimals and at least one digit before the point ("0.00").
std::string TwoDecimals(double value);

}  // namespace kestrelon

#endif
