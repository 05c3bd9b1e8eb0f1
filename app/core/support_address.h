// The update and support server. Its host is ours to choose; every address below it is fixed.
#ifndef KESTRELON_APP_CORE_SUPPORT_ADDRESS_H
#define KESTRELON_APP_CORE_SUPPORT_ADDRESS_H

#include <string>

namespace kestrelon {

inline constexpr char DefaultUpdateServerHost[] = "kestrelon.example.org";

namespace detail {
inline std::string& UpdateServerHostSetting() {
  static std::string host = DefaultUpdateServerHost;
  return host;
}
}  // namespace detail

// The server's host name (with ":port" when it has one).
inline const std::string& UpdateServerHost() { return detail::UpdateServerHostSetting(); }

// Makes every address below use another host for the rest of the process. The tests point the
// live update at their own server with it.
inline void OverrideUpdateServerHost(std::string host) {
  detail::UpdateServerHostSetting() = std::move(host);
}

inline std::string SupportBaseUrl() { return "http://" + UpdateServerHost() + "/support"; }
inline std::string UpdateBaseUrl() { return "http://" + UpdateServerHost() + "/downloads/updates"; }

// The product's home page and contact address, as the reports print them.
inline std::string ProductWebsite() { return SupportBaseUrl() + "/visit.php"; }
inline std::string ProductContact() { return "support@" + UpdateServerHost(); }

}  // namespace kestrelon

#endif
