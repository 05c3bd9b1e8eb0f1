#include "live_update_link.h"

#include "bring_forward.h"
#include "frm_update.h"

namespace kestrelon::config {

void ShowLiveUpdateWindow() { gui::BringForward(*live_update::frmUpdate::ShowWindow()); }

}  // namespace kestrelon::config
