/*
 * Writes the scan's text and HTML reports, the packed and warning logs, the update log and the
 * virus statistic. Every report write goes through InReportsFolder, which opens REPORTS anew, runs
 * one write or delete against its descriptor and, when that fails, tells the user once per scan.
 * BeginScanReportWrites clears that once-flag. An HTML report must be built in order:
 * WriteHtmlReportHeader replaces the file, WriteHtmlReportLine appends, and WriteHtmlReportFooter
 * appends the counters. Each line passes through DisplayText and ends with CR LF.
 */
#include "reports.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string_view>

#include "display_text.h"
#include "platform/posix_file.h"
#include "platform/program_files.h"
#include "platform/program_folder.h"
#include "program_state.h"
#include "scan_services.h"
#include "support_address.h"

namespace kestrelon {
namespace {

using posix::WriteMode;

// Why a report could not be written: `folder` when REPORTS itself could not be opened.
struct WriteFailure {
  bool folder = false;
  int error = 0;
};

// ENOTDIR or ELOOP from opening REPORTS means a file or link stands under that name. EINVAL is
// turned into words only when the folder did open, so it is about one of its files. Any other
// error gets strerror's text.
std::string Reason(const WriteFailure& failure) {
  if (failure.folder && (failure.error == ENOTDIR || failure.error == ELOOP))
    return "it is not a folder";
  if (failure.folder && failure.error == ENOENT) return "it is missing";
  if (!failure.folder && failure.error == EINVAL) return "one of its files is not a regular file";
  return std::strerror(failure.error);
}

// Shared by every write of a scan; it stays set until BeginScanReportWrites clears it.
bool& FailureTold() {
  static bool told = false;
  return told;
}

// A scan's reports that cannot be written are no reason to stop the scan, but the user is told
// once, and why: an empty viewer must not pass for a scan that found nothing.
void TellFailure(const WriteFailure& failure) {
  if (FailureTold()) return;
  FailureTold() = true;  // before the box: what is written while it is up is not told again
  ShowMessage(ReportsNotWrittenMessage(Reason(failure)));
}

enum class Telling { Tell, Silent };

// Every report file is reached through REPORTS' own descriptor and never through a link:
// should REPORTS be a link to another folder, nothing there is written or deleted.
template <typename Work>
void InReportsFolder(Telling telling, Work work) {
  const posix::UniqueFd folder = OpenProgramSubfolder(files::ReportsFolder);
  // errno is taken right after the open, before anything can change it; if the folder opens, this
  // is reset and only the work's result counts.
  WriteFailure failure{.folder = true, .error = errno};
  if (folder.valid()) {
    failure = {.folder = false, .error = 0};
    // A work that fails with errno left at 0 still counts as a failure, as EIO, so it is not taken
    // for success.
    if (!work(folder.get())) failure.error = errno != 0 ? errno : EIO;
  }
  if (failure.error != 0 && telling == Telling::Tell) TellFailure(failure);
}

void WriteReportFile(const char* name, const std::string& bytes, WriteMode mode,
                     Telling telling = Telling::Tell) {
  InReportsFolder(telling, [&](int folder) {
    posix::UniqueFd fd = posix::OpenToWriteAt(folder, name, mode);
    if (!fd.valid()) return false;
    const posix::Transfer written = posix::WriteAll(fd.get(), bytes.data(), bytes.size());
    // The lambda reports failure through errno, so the write's own error is moved there.
    if (!written.ok()) {
      errno = written.error;
      return false;
    }
    // Closing can fail as well, and then the file counts as not written.
    return fd.Close();
  });
}

void DeleteReportFile(const char* name) {
  // A file already missing counts as deleted, so deleting a log that the scan never wrote tells
  // the user nothing.
  InReportsFolder(Telling::Tell,
                  [&](int folder) { return ::unlinkat(folder, name, 0) == 0 || errno == ENOENT; });
}

// Every line is one line: a name that carries a line break or a terminal escape shows it
// escaped and cannot forge a line of its own.
void AddLine(std::string& bytes, std::string_view line) {
  bytes += DisplayText(line);
  bytes += "\r\n";
}

std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string bytes;
  for (std::string_view line : lines) AddLine(bytes, line);
  return bytes;
}

// No descriptor is kept between lines: each line opens REPORTS and the file again.
void AppendLine(const char* name, std::string_view line, Telling telling = Telling::Tell) {
  WriteReportFile(name, Lines({line}), WriteMode::Append, telling);
}

// strftime returns 0 when the text does not fit in 128 bytes, which gives an empty string; %x and
// %X follow the process locale.
std::string Now(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[128];
  const std::size_t n = std::strftime(text, sizeof text, format, &local);
  return std::string(text, n);
}

struct HtmlReportKind {
  const char* fileName;
  const char* title;
  const char* lineStyle;
};

// Warnings takes the return after the switch, so every enumerator gets a kind without a default
// label.
HtmlReportKind Kind(HtmlReport report) {
  switch (report) {
    case HtmlReport::Report:
      return {files::ReportHtml, "Kestrelon AntiVirus Scan Report",
              "color:#ff0000;font-weight:bold"};
    case HtmlReport::Runpack:
      return {files::RunpackHtml, "Kestrelon AntiVirus Scan runtime packed files",
              "font-weight:bold"};
    case HtmlReport::Archpack:
      return {files::ArchpackHtml, "Kestrelon AntiVirus Scan archiv packed files",
              "font-weight:bold"};
    case HtmlReport::Warnings: break;
  }
  return {files::WarningsHtml, "Kestrelon AntiVirus Scan warnings", "font-weight:bold"};
}

const std::string Dashes25(25, '-');
const std::string Dashes29(29, '-');

}  // namespace

std::string CurrentDate() { return Now("%x"); }
std::string CurrentTime() { return Now("%X"); }

std::string ReportsPath(const char* fileName) {
  return ProgramFolder() + files::ReportsFolder + "/" + fileName;
}

std::string HtmlReportPath(HtmlReport report) { return ReportsPath(Kind(report).fileName); }

std::string ReportsNotWrittenMessage(const std::string& why) {
  return std::string("The scan reports could not be written into ") + files::ReportsFolder +
         " in the program folder (" + why + "). They are missing or incomplete for this scan.";
}

// Called as a scan begins, so that a new scan's first failure is told again.
void BeginScanReportWrites() { FailureTold() = false; }

// The sign takes one column, a blank for zero or more. Example: 5 gives " 5 ", -5 gives "-5 ".
std::string NumberField(int64_t number) {
  return (number < 0 ? "-" : " ") + std::to_string(number < 0 ? -number : number) + " ";
}

// These five characters can end text or an attribute value in HTML, so names and version texts
// cannot add markup. Example: "a<b" gives "a&lt;b".
std::string HtmlEscape(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// REPORT.TXT starts over with WriteMode::Replace for each scan; LogReportLine then appends to it.
void OpenScanReport() {
  const auto& state = State();
  // Any stored value other than True16 counts as a single drive; any scan type other than Custom
  // or Full counts as comprehensive.
  const char* scan = state.settings.ScanAllFixedDrives == True16
                         ? "all fixed hard disks (recommended)"
                         : "single drive scan";
  const char* type = state.scanType == ScanType::Custom ? "Custom user file types"
                     : state.scanType == ScanType::Full ? "Full System Scan (*.*)"
                                                        : "Comprehensive file scanning";
  WriteReportFile(
      files::ReportText,
      Lines({"Kestrelon Scan Report File", Dashes25,
             "Interface Version: " + state.interfaceVersionText,
             "Engine    Version: " + state.engineVersionText,
             "Pattern   Version: " + state.patternVersionText, Dashes25, "Date: " + CurrentDate(),
             "Time: " + CurrentTime(), std::string("Scan: ") + scan, std::string("Type: ") + type,
             " " + std::string(26, '-')}),
      WriteMode::Replace);
}

void LogReportLine(const std::string& text) { AppendLine(files::ReportText, text); }

void WriteScanSummary() {
  const auto& c = State().counters;
  // The plus one is computed as int64_t, so a FolderCount at the int32 maximum cannot overflow.
  // Each line is a separate append, so a failure partway leaves the summary cut short and is told
  // only once.
  for (const std::string& line :
       {std::string(), "Folders   : " + std::to_string(int64_t{c.FolderCount} + 1),
        "Files     : " + std::to_string(c.FileCount),
        "Packed    : " + std::to_string(c.PackedCount),
        "Archives  : " + std::to_string(c.ArchiveCount), Dashes29,
        "Infections: " + std::to_string(c.InfectionCount) + " infections found.",
        "Warnings  : " + std::to_string(c.WarningCount) + " warnings found.", Dashes29,
        std::string(), std::string("Have a nice day and thanks for using Kestrelon Antivirus."),
        std::string("---"), std::string("Website: ") + ProductWebsite(),
        std::string("Contact: ") + ProductContact()})
    LogReportLine(line);
}

void WriteHtmlReportHeader(HtmlReport report) {
  const auto& state = State();
  const std::string fontOpener = "<FONT SIZE=\"+4\"><b>";
  const std::string smallFontOpener = "<FONT SIZE=\"+2\"><b>";
  WriteReportFile(
      Kind(report).fileName,
      Lines({"<html>", "<head>", std::string("<title>") + Kind(report).title + "</title>",
             "</head>", "<body>", fontOpener, "<center>Kestrelon AntiVirus TRZ</center>",
             "</b></FONT>",
             "<center><b>Interface Version:</b> " + HtmlEscape(state.interfaceVersionText) +
                 " <b>Engine Version:</b> " + HtmlEscape(state.engineVersionText) +
                 " <b>Pattern Version:</b> " + HtmlEscape(state.patternVersionText) +
                 "</center><hr>" + smallFontOpener,
             "<center>Scan Report (" + HtmlEscape(CurrentDate()) + " at " +
                 HtmlEscape(CurrentTime()) + ")</center>",
             "</b></FONT><hr>"}),
      WriteMode::Replace);
}

// The label and text are escaped; the style is a constant from Kind. Lines only add up after a
// header has replaced the file.
void WriteHtmlReportLine(HtmlReport report, const std::string& label, const std::string& text) {
  AppendLine(Kind(report).fileName, std::string("<font style=\"") + Kind(report).lineStyle + "\">" +
                                        HtmlEscape(label) + "</font> " + HtmlEscape(text) + "<br>");
}

void WriteHtmlReportFooter(HtmlReport report) {
  const auto& c = State().counters;
  // Folders are counted plus one here too, so that this matches the text summary.
  WriteReportFile(
      Kind(report).fileName,
      Lines({"<hr><FONT FACE=\"Fixedsys\">",
             "Scanned Folders&nbsp;: " + NumberField(int64_t{c.FolderCount} + 1) + "<br>",
             "Scanned Files&nbsp;&nbsp;&nbsp;: " + NumberField(c.FileCount) + "<br><br>",
             "Runtime-Packed&nbsp;&nbsp;: " + NumberField(c.PackedCount) + "<br>",
             "Archive-Packed&nbsp;&nbsp;: " + NumberField(c.ArchiveCount) + "<br><br>",
             "Infections found: " + NumberField(c.InfectionCount) + "<br>",
             "Warnings found&nbsp;&nbsp;: " + NumberField(c.WarningCount) + "<br>", "</FONT>",
             "</body></html>"}),
      WriteMode::Append);
}

// Tells the user nothing: the reason goes back in whyNot instead.
std::optional<std::string> ReadHtmlReport(HtmlReport report, std::string& whyNot) {
  const posix::UniqueFd folder = OpenProgramSubfolder(files::ReportsFolder);
  if (!folder.valid()) {
    whyNot = ProgramSubfolderProblem(files::ReportsFolder, errno);
    return std::nullopt;
  }
  const char* name = Kind(report).fileName;
  std::optional<std::string> bytes = posix::ReadRegularFileAt(folder.get(), name);
  if (bytes) return bytes;
  // errno is saved before the strings are built, since building them can change it.
  const int error = errno;
  whyNot = std::string(name) + " in " + files::ReportsFolder;
  if (error == ENOENT)
    whyNot += " is missing";
  else if (error == ELOOP)
    whyNot += " is a link";
  else if (error == EINVAL)
    whyNot += " is not a regular file";
  else
    whyNot += std::string(" cannot be read: ") + std::strerror(error);
  return std::nullopt;
}

void LogPackedLine(const std::string& text) { AppendLine(files::PackedLog, text); }

void LogWarningLine(const std::string& text) { AppendLine(files::WarningsLog, text); }

void DeletePackedLog() { DeleteReportFile(files::PackedLog); }

void DeleteWarningLog() { DeleteReportFile(files::WarningsLog); }

// The live update's log is no scan report: a scan's reports are what the user is told about.
void LogUpdateLine(const std::string& text) {
  // Only a stored 0 turns the log off; the stored True is -1. Silent means an unwritable REPORTS
  // never raises the scan's once-per-scan box for this log.
  if (State().settings.CreateSystemReports == 0) return;
  AppendLine(files::UpdateLog, text, Telling::Silent);
}

void SaveVirusStatistic() {
  const auto& names = State().foundViruses.names;
  // An empty list writes nothing and leaves an earlier statistic file as it was; a list longer
  // than MaxFoundViruses is refused as well.
  if (names.empty() || names.size() > MaxFoundViruses) return;
  std::string bytes;
  // The file holds a count line, then one line per name.
  AddLine(bytes, NumberField(static_cast<int64_t>(names.size())));
  for (const auto& name : names) AddLine(bytes, name);
  // The statistic stops silently on any error; what was written stays.
  const posix::UniqueFd fd(::open((ProgramFolder() + files::VirusStatisticFile).c_str(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
  // The file is in the program folder itself, not in REPORTS; O_NOFOLLOW makes the open fail on a
  // link, and O_TRUNC clears the earlier text. The write's result is dropped, so a short write
  // leaves a partial file.
  if (fd.valid()) static_cast<void>(posix::WriteAll(fd.get(), bytes.data(), bytes.size()));
}

}  // namespace kestrelon
