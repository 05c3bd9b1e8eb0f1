/*
 * Turns an install report into words. OutcomeLines gives one line per staged component, and
 * WriteOutcomeLog appends them with a prefix and CR LF. The two message builders tell the user
 * what was not installed, whether the log holds it, and where to start the program by hand.
 */
#include "outcome_log.h"

#include <cerrno>
#include <cstring>

#include "platform/posix_file.h"
#include "platform/program_files.h"

namespace kestrelon::update {
namespace {

std::string LogName() { return std::string(files::ReportsFolder) + "/" + files::UpdateLog; }

// Maps the errno left by AppendNoFollow to a readable reason; any other code gets the system's
// text.
std::string LogFailure(int error) {
  switch (error) {
    case ENOTDIR: return std::string(files::ReportsFolder) + " is not a real folder";
    case ELOOP: return LogName() + " is a link";
    case EINVAL: return LogName() + " is not a regular file";
    default: return std::strerror(error);
  }
}

std::string OutcomeText(const ComponentResult& result) {
  switch (result.outcome) {
    case InstallOutcome::Installed:
      // For example version 101 with a note gives "installed, version 101; its signature record
      // could not be kept (...)".
      return "installed, version " + std::to_string(result.version) +
             (result.why.empty() ? "" : "; " + result.why);
    case InstallOutcome::Rejected:
    case InstallOutcome::Older: return "refused: " + result.why;
    case InstallOutcome::ReplaceFailed: return "failed: " + result.why;
    // NotStaged gives empty text, but OutcomeLines skips those components before asking.
    case InstallOutcome::NotStaged: break;
  }
  return {};
}

}  // namespace

std::vector<std::string> OutcomeLines(const InstallReport& report) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < ComponentCount; ++i) {
    if (report[i].outcome == InstallOutcome::NotStaged) continue;
    const Component& component = Components()[i];
    lines.push_back(std::string(component.task) + ": " + component.installedName + " " +
                    OutcomeText(report[i]));
  }
  return lines;
}

bool WriteOutcomeLog(const std::string& programFolder, const std::vector<std::string>& lines,
                     std::string& why) {
  std::string bytes;
  // All lines go in one append: two lines give "Update Manager - a\r\nUpdate Manager - b\r\n".
  for (const std::string& line : lines) bytes += LogLinePrefix + line + "\r\n";
  if (posix::AppendNoFollow(programFolder + files::ReportsFolder, files::UpdateLog, bytes)) {
    return true;
  }
  // errno is read straight after the failed append, before any other call can change it.
  why = LogFailure(errno);
  return false;
}

std::string NotInstalledMessage(const std::vector<std::string>& lines,
                                const std::string& logFailure) {
  std::string text = "Not every new component could be installed:\n\n";
  for (const std::string& line : lines) text += line + "\n";
  text += "\nWhat was not installed stays as it was.";
  // An empty logFailure means the lines reached the log; otherwise the message gives the reason
  // they did not.
  text += logFailure.empty()
              ? " These lines are also in " + LogName() + "."
              : " These lines could not be written to " + LogName() + " (" + logFailure + ").";
  text += "\nKestrelon starts again after this message.";
  return text;
}

std::string NotRestartedMessage(const std::string& programFolder) {
  return "Kestrelon could not be started again. Start it from " + programFolder +
         files::ProgramBinary + ".";
}

}  // namespace kestrelon::update
