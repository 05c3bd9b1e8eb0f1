#include "scan_run.h"

#include <string>

#include "folder_walk.h"
#include "program_state.h"
#include "reports.h"
#include "scan_services.h"
#include "scan_warnings.h"

namespace kestrelon {
namespace {

void ScanTarget(std::size_t number, const std::string& root, WalkScope scope) {
  Services().view->SetLabel(PanelLabel::ScannedDrives, std::to_string(number));
  LogReportLine("Scanning: " + root);
  ScanPath(root, scope);
}

void ReportNoSignatures() {
  LogReportLine(NoSignaturesLine);
  ReportWarning(NoSignaturesLabel, NoSignaturesText, {NoSignaturesLine});
  WriteHtmlReportLine(HtmlReport::Report, NoSignaturesLabel, NoSignaturesText);
}

// A run's counts start from zero on the panel too: a count this run never changes must not
// show the last run's.
void ShowZeroCounts() {
  ScanView& view = *Services().view;
  for (PanelLabel count :
       {PanelLabel::Infections, PanelLabel::Warnings, PanelLabel::ScannedFolders,
        PanelLabel::ScannedFiles, PanelLabel::RuntimePacked, PanelLabel::Archives})
    view.SetLabel(count, "0");
  view.SetLabel(PanelLabel::TotalSize, "0.00 MB");
  view.SetLabel(PanelLabel::AverageSpeed, "0.00 MB/sec");
}

}  // namespace

void StartScanReports() {
  BeginScanReportWrites();
  // Every run counts its own files, as every scan command does: a second Start on the same
  // panel must not add to the first run's counts.
  ResetScanCounters();
  ShowZeroCounts();
  DeletePackedLog();
  DeleteWarningLog();
  OpenScanReport();
  for (HtmlReport report : AllHtmlReports) WriteHtmlReportHeader(report);
  if (State().noSignatures) ReportNoSignatures();
}

void ScanAllTargets() {
  auto& state = State();
  const WalkRun run;  // no folder is walked twice, on one drive or two
  if (state.settings.ScanAllFixedDrives == True16) {
    // A copy: a drive list rebuilt during the scan must not pull the loop's ground away.
    const auto roots = state.fixedDrives.roots;
    for (std::size_t i = 0; i < roots.size() && !state.flags.StopRequested; ++i)
      ScanTarget(i + 1, roots[i], WalkScope::OwnFileSystem);
  } else {
    const std::string path = state.customScanPath;
    ScanTarget(1, path, WalkScope::LocalMounts);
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
