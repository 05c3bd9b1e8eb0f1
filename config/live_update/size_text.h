// Sizes and speeds as the live-update window shows them: kilobytes with digit grouping and two
// decimals in the user's locale ("1,234.56 KB", "12.00 KB/s").
#ifndef KESTRELON_CONFIG_LIVE_UPDATE_SIZE_TEXT_H
#define KESTRELON_CONFIG_LIVE_UPDATE_SIZE_TEXT_H

#include <QString>

namespace kestrelon::live_update {

QString KilobyteText(double kilobytes, const char* unit = "KB");

}  // namespace kestrelon::live_update

#endif
