// The parts of a scan run that need no window: the reports opened at the start, the start
// folders walked, the reports closed at the end. The scan panel's Start handler calls them
// between its own steps; a scan without windows calls them in a row.
#ifndef KESTRELON_APP_CORE_SCAN_RUN_H
#define KESTRELON_APP_CORE_SCAN_RUN_H

namespace kestrelon {

inline constexpr char ScanStoppedLine[] = "Scan progress stoped. (STOP-Button pressed)";

// A scan with no signature loaded: its REPORT.TXT and WARNINGS.TXT line, and its line in
// REPORT.HTML and WARNINGS.HTML (label, then text).
inline constexpr char NoSignaturesLine[] =
    "WARNING: The scan could not find anything because no signatures are loaded.";
inline constexpr char NoSignaturesLabel[] = "No signatures loaded:";
inline constexpr char NoSignaturesText[] =
    "the scan could not find anything because no signatures are loaded.";

// Sets the counters and the found-virus list to zero (and the panel's counts with them), deletes
// PACKED.TXT and WARNINGS.TXT, writes the REPORT.TXT header and the four HTML headers. With no
// signature loaded, the reports say at once that the scan cannot find anything, and it counts as a
// warning.
void StartScanReports();

// Every fixed drive (while Stop is not pressed) or CustomScanPath, as ScanAllFixedDrives says,
// each announced in Label19 and with a "Scanning: " line in REPORT.TXT.
void ScanAllTargets();

// The four HTML footers, then the REPORT.TXT summary, then KESTRELON.KVT when something was
// found.
void FinishScanReports();

// Stop: sets StopRequested and writes its REPORT.TXT line.
void RequestStop();

}  // namespace kestrelon

#endif
