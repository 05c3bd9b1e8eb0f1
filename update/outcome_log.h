// What the applier tells about the components it found staged: one line each in the program's
// update log, and one message to the user when any of them was not installed, so that a refused
// or failed component never passes as an update that went well.
#ifndef KESTRELON_UPDATE_OUTCOME_LOG_H
#define KESTRELON_UPDATE_OUTCOME_LOG_H

#include <string>
#include <vector>

#include "installer.h"

namespace kestrelon::update {

// The prefix of the applier's lines in the update log, which the live update writes to as well.
inline constexpr char LogLinePrefix[] = "Update Manager - ";

// One line per staged component, in install order: "Pattern task: KESTRELON.DAT installed,
// version 101", "... refused: <why>" or "... failed: <why>".
std::vector<std::string> OutcomeLines(const InstallReport& report);

// Appends the lines, each after LogLinePrefix and ended by CR LF, to REPORTS/UPDATE.TXT in the
// program folder (given with its trailing "/"), through no link. False, with the reason in
// `why`, when they could not be written.
[[nodiscard]] bool WriteOutcomeLog(const std::string& programFolder,
                                   const std::vector<std::string>& lines, std::string& why);

// The message for the user when a component was not installed: every line, and whether the log
// holds them too (`logFailure` empty) or why not.
std::string NotInstalledMessage(const std::vector<std::string>& lines,
                                const std::string& logFailure);

// The message for the user when the program could not be started again after the install.
std::string NotRestartedMessage(const std::string& programFolder);

}  // namespace kestrelon::update

#endif
