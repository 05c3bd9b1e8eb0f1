#include "program_restart.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include "platform/instance_lock.h"
#include "platform/program_files.h"

namespace kestrelon::update {

bool WaitForProgramToEnd(const std::string& programFolder, int timeoutMs) {
  InstanceLock lock;
  const LockAttempt attempt =
      lock.Take(programFolder + files::InstanceLockFile, std::chrono::milliseconds(timeoutMs));
  // Released at once: the program about to start takes it for itself. A lock path that is no
  // file is the program's own to refuse, with its message.
  lock.Release();
  return attempt.outcome != LockOutcome::HeldElsewhere;
}

bool StartProgram(const std::string& programFolder) {
  const QString folder = QString::fromStdString(programFolder);
  const QString program = folder + QString::fromLatin1(files::ProgramBinary);
  if (!QFileInfo(program).isFile()) return false;
  QDir::setCurrent(folder);
  return QProcess::startDetached(program, {}, folder);
}

}  // namespace kestrelon::update
