#include "live_update_link.h"

#include "frm_update.h"

namespace kestrelon::config {

void ShowLiveUpdateWindow() { live_update::frmUpdate::ShowWindow(); }

}  // namespace kestrelon::config
