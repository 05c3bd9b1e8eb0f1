// The update and support server. Its host is ours to choose; every address below it is fixed.
#ifndef KESTRELON_APP_GUI_SUPPORT_ADDRESS_H
#define KESTRELON_APP_GUI_SUPPORT_ADDRESS_H

#include <string>

namespace kestrelon::gui {

inline constexpr char UpdateServerHost[] = "kestrelon.example.org";

inline std::string SupportBaseUrl() { return std::string("http://") + UpdateServerHost + "/support"; }
inline std::string UpdateBaseUrl() { return std::string("http://") + UpdateServerHost + "/downloads/updates"; }

}  // namespace kestrelon::gui

#endif
