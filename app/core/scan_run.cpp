#include "scan_run.h"

#include <string>

#include "folder_walk.h"
#include "program_state.h"
#include "reports.h"
#include "scan_services.h"
#include "scan_warnings.h"

namespace kestrelon {
namespace {

void ScanTarget(std::size_t number, const std::string& root) {
  Services().view->SetLabel(PanelLabel::ScannedDrives, std::to_string(number));
  LogReportLine("Scanning: " + root);
  ScanPath(root);
}

void ReportNoSignatures() {
  LogReportLine(NoSignaturesLine);
  ReportWarning(NoSignaturesLabel, NoSignaturesText, {NoSignaturesLine});
  WriteHtmlReportLine(HtmlReport::Report, NoSignaturesLabel, NoSignaturesText);
}

}  // namespace

void StartScanReports() {
  BeginScanReportWrites();
  State().foundViruses.names.clear();
  DeletePackedLog();
  DeleteWarningLog();
  OpenScanReport();
  for (HtmlReport report : AllHtmlReports) WriteHtmlReportHeader(report);
  if (State().noSignatures) ReportNoSignatures();
}

void ScanAllTargets() {
  auto& state = State();
  if (state.settings.ScanAllFixedDrives == True16) {
    // A copy: a drive list rebuilt during the scan must not pull the loop's ground away.
    const auto roots = state.fixedDrives.roots;
    for (std::size_t i = 0; i < roots.size() && !state.flags.StopRequested; ++i)
      ScanTarget(i + 1, roots[i]);
  } else {
    const std::string path = state.customScanPath;
    ScanTarget(1, path);
  }
}

void FinishScanReports() {
  for (HtmlReport report : AllHtmlReports) WriteHtmlReportFooter(report);
  WriteScanSummary();
  if (State().counters.InfectionCount > 0) SaveVirusStatistic();
}

void RequestStop() {
  State().flags.StopRequested = true;
  LogReportLine(ScanStoppedLine);
}

}  // namespace kestrelon
