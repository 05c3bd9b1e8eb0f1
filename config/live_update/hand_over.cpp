/*
 * Supplies the program-wide hand-over: one step starts the update binary detached from the program
 * folder, which is also its working directory, and the other ends the program through its
 * services.
 */
#include "hand_over.h"

#include <QProcess>

#include "app/core/scan_services.h"
#include "platform/program_files.h"
#include "platform/program_folder.h"

namespace kestrelon::live_update {
namespace {

// Starts the applier in the program folder.
bool StartUpdateProgram() {
  const QString folder = QString::fromStdString(ProgramFolder());
  // No arguments; false when the process could not be started.
  return QProcess::startDetached(folder + files::UpdateBinary, {}, folder);
}

}  // namespace

HandOver& ProgramHandOver() {
  // Built once on first use; the returned reference lets callers replace either step.
  static HandOver handOver{StartUpdateProgram, [] { Services().end->EndProgram(0); }};
  return handOver;
}

}  // namespace kestrelon::live_update
