#include "program_restart.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QString>

#include "platform/program_files.h"

namespace kestrelon::update {

bool WaitForProgramToEnd(const std::string& programFolder, int timeoutMs) {
  QLockFile lock(QString::fromStdString(programFolder + files::InstanceLockFile));
  if (!lock.tryLock(timeoutMs)) return false;
  // Released at once: the program about to start takes it for itself.
  lock.unlock();
  return true;
}

bool StartProgram(const std::string& programFolder) {
  const QString folder = QString::fromStdString(programFolder);
  const QString program = folder + QString::fromLatin1(files::ProgramBinary);
  if (!QFileInfo(program).isFile()) return false;
  QDir::setCurrent(folder);
  return QProcess::startDetached(program, {}, folder);
}

}  // namespace kestrelon::update
