// How the tray program ends at once (the tray's exit, a run-time error): the single-instance
// lock goes first, so that a start right after it is not taken for a second copy; then the
// process ends where it stands. Nothing that is still running gets its closing steps: a scan
// in progress stops there, its reports stay without footer and summary and no end sound plays.
// The quarantine folder's leftovers (the unpack file, an archive's scratch folder) go at the
// next start.
#ifndef KESTRELON_APP_GUI_PROGRAM_END_H
#define KESTRELON_APP_GUI_PROGRAM_END_H

#include "app/core/scan_services.h"
#include "platform/instance_lock.h"

namespace kestrelon::gui {

class LockReleasingEnd final : public ProgramEnd {
 public:
  explicit LockReleasingEnd(InstanceLock& lock) : lock_(lock) {}
  void EndProgram(int exitCode) override;

 private:
  InstanceLock& lock_;
};

}  // namespace kestrelon::gui

#endif
