#include "live_update_link.h"

namespace kestrelon::config {

void ShowLiveUpdateWindow() {
  // The live-update window (frmUpdate) arrives with its own change; until then the link only
  // closes the panel, having kept the options in memory as it always does.
}

}  // namespace kestrelon::config
