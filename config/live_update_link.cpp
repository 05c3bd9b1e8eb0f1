/*
 * Forwards the panel's request to the live-update window's own show function.
 */
#include "live_update_link.h"

#include "config/live_update/frm_update.h"

namespace kestrelon::config {

void ShowLiveUpdateWindow() { live_update::frmUpdate::ShowWindow(); }

}  // namespace kestrelon::config
