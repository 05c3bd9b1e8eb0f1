// The report and log writers. Every write opens its file, writes whole CR LF lines and closes
// it again. The files are reached through the reports folder's own descriptor, never through a
// link. A scan report that cannot be written is told to the user once per scan (the live
// update's log and the statistic file stay silent).
#ifndef KESTRELON_APP_CORE_REPORTS_H
#define KESTRELON_APP_CORE_REPORTS_H

#include <cstdint>
#include <optional>
#include <string>

namespace kestrelon {

enum class HtmlReport { Report, Runpack, Archpack, Warnings };
inline constexpr HtmlReport AllHtmlReports[] = {HtmlReport::Report, HtmlReport::Runpack,
                                                HtmlReport::Archpack, HtmlReport::Warnings};

// Full path of a report or log in the reports folder.
std::string ReportsPath(const char* fileName);
std::string HtmlReportPath(HtmlReport report);

// What the user is told, once per scan, when a scan report cannot be written, with the reason
// ("it is not a folder", "Permission denied", "No space left on device", ...).
std::string ReportsNotWrittenMessage(const std::string& why);

// A scan's reports begin: the first of its report writes that fails is told again.
void BeginScanReportWrites();

// REPORT.TXT: replaced with its header.
void OpenScanReport();
void LogReportLine(const std::string& text);
// The summary the scan run appends at the end of every scan, from ScanCounters.
void WriteScanSummary();

// The four HTML reports. Label and text are written HTML-escaped.
void WriteHtmlReportHeader(HtmlReport report);
void WriteHtmlReportLine(HtmlReport report, const std::string& label, const std::string& text);
void WriteHtmlReportFooter(HtmlReport report);

// An HTML report's bytes for the viewer, read through the reports folder's own descriptor: never
// through a link, a regular file only, up to its size when opened. nullopt when it cannot be
// read, with `whyNot` saying why ("REPORTS in the program folder is not a folder", "REPORT.HTML
// in REPORTS is a link", ...).
std::optional<std::string> ReadHtmlReport(HtmlReport report, std::string& whyNot);

void LogPackedLine(const std::string& text);
void LogWarningLine(const std::string& text);
void DeletePackedLog();
void DeleteWarningLog();
// Appends to UPDATE.TXT while CreateSystemReports is not 0.
void LogUpdateLine(const std::string& text);

// KESTRELON.KVT from the found-virus list: the count as a field, then one name a line. A count
// outside 1..10 writes nothing.
void SaveVirusStatistic();

// The system's short date and its long time, as the locale writes them.
std::string CurrentDate();
std::string CurrentTime();

// A number written as a field of its own: a blank (or the minus sign) before, a blank after.
std::string NumberField(int64_t number);

// Text with &, <, >, " and ' replaced by their entities.
std::string HtmlEscape(const std::string& text);

}  // namespace kestrelon

#endif
