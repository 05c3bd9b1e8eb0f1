// The configuration panel's way into the live update: "Kestrelon Live Update" and "Connect to
// Server" both end here.
#ifndef KESTRELON_CONFIG_LIVE_UPDATE_LINK_H
#define KESTRELON_CONFIG_LIVE_UPDATE_LINK_H

namespace kestrelon::config {

// Shows the live-update window modeless.
void ShowLiveUpdateWindow();

}  // namespace kestrelon::config

#endif
