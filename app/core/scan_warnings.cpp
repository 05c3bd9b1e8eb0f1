/*
 * Counts each warning, shows the new total on the panel's Warnings label, and writes its
 * WARNINGS.HTML line and WARNINGS.TXT lines. Watches chain through warningWatch and outer_, so
 * they must end in reverse order of their start.
 */
#include "scan_warnings.h"

#include <cstring>

#include "program_state.h"
#include "reports.h"
#include "scan_services.h"

namespace kestrelon {
namespace {

// The innermost live watch, or null; only it hears warnings.
WarningWatch* warningWatch = nullptr;

}  // namespace

std::string CouldNotBeReadText(int error) {
  return std::string("(could not be read: ") + std::strerror(error) + ")";
}

void ReportWarning(const std::string& label, const std::string& htmlText,
                   const std::vector<std::string>& logLines) {
  auto& counters = State().counters;
  ++counters.WarningCount;
  Services().view->SetLabel(PanelLabel::Warnings, std::to_string(counters.WarningCount));
  WriteHtmlReportLine(HtmlReport::Warnings, label, htmlText);
  for (const std::string& line : logLines) LogWarningLine(line);
  if (warningWatch != nullptr) warningWatch->heard_.push_back(label + " " + htmlText);
}

void ReportFileNotScanned(const std::string& shownName, const std::string& reason) {
  const std::string text = shownName + " " + reason;
  // For "a.exe" the TXT line reads "WARNING: File not scanned: a.exe (reason)".
  ReportWarning(FileNotScannedLabel, text, {FileNotScannedStart + text});
}

WarningWatch::WarningWatch() : outer_(warningWatch) { warningWatch = this; }

// Restores the watch this one hid.
WarningWatch::~WarningWatch() { warningWatch = outer_; }

}  // namespace kestrelon
