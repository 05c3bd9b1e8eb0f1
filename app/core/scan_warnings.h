// The warnings of a scan, told in one place. A warning is one entry of WARNINGS.HTML and
// WARNINGS.TXT and one in WarningCount, which the scan panel shows: so the panel, REPORT.TXT,
// the footers of the HTML reports and the statistic page agree with the warnings files. Every
// file whose bytes were not all scanned (the walk could not open it, the engine could not read
// it, an archive member could not be extracted, a dropped folder) is one such warning.
#ifndef KESTRELON_APP_CORE_SCAN_WARNINGS_H
#define KESTRELON_APP_CORE_SCAN_WARNINGS_H

#include <string>
#include <vector>

namespace kestrelon {

// The WARNINGS.HTML label of a file, or an archive member ("archive->member"), that was not
// scanned, and the start of its WARNINGS.TXT line; the name and the reason follow.
inline constexpr char FileNotScannedLabel[] = "File not scanned:";
inline constexpr char FileNotScannedStart[] = "WARNING: File not scanned: ";

// The reason of a file the engine could not read to its end, for the errno it gave.
std::string CouldNotBeReadText(int error);

// One warning: its WARNINGS.HTML line (label and text) and its WARNINGS.TXT lines (one or two:
// a second one carries what the first leaves to it), counted once.
void ReportWarning(const std::string& label, const std::string& htmlText,
                   const std::vector<std::string>& logLines);

// The warning of a file or member, by the name the reports give it, whose bytes were not all
// scanned; `reason` is in parentheses ("(could not be read: Input/output error)").
void ReportFileNotScanned(const std::string& shownName, const std::string& reason);

// Hears the warnings told while it lives, each as its WARNINGS.HTML label and text read as one
// line; the innermost that lives hears them. The drop window opens one around each drop, to say
// there what was not scanned.
class WarningWatch {
 public:
  WarningWatch();
  ~WarningWatch();
  WarningWatch(const WarningWatch&) = delete;
  WarningWatch& operator=(const WarningWatch&) = delete;

  const std::vector<std::string>& Heard() const { return heard_; }

 private:
  friend void ReportWarning(const std::string&, const std::string&,
                            const std::vector<std::string>&);
  WarningWatch* outer_;
  std::vector<std::string> heard_;
};

}  // namespace kestrelon

#endif
