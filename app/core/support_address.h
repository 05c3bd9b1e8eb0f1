// The update and support server. Its host is ours to choose; every address below it is fixed.
#ifndef KESTRELON_APP_CORE_SUPPORT_ADDRESS_H
#define KESTRELON_APP_CORE_SUPPORT_ADDRESS_H

#include <string>

namespace kestrelon {

inline constexpr char UpdateServerHost[] = "kestrelon.example.org";

inline std::string SupportBaseUrl() {
  return std::string("http://") + UpdateServerHost + "/support";
}
inline std::string UpdateBaseUrl() {
  return std::string("http://") + UpdateServerHost + "/downloads/updates";
}

// The product's home page and contact address, as the reports print them.
inline std::string ProductWebsite() { return SupportBaseUrl() + "/visit.php"; }
inline std::string ProductContact() { return std::string("support@") + UpdateServerHost; }

}  // namespace kestrelon

#endif
