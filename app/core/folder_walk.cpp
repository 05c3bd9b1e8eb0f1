#include "folder_walk.h"

#include <sys/stat.h>

#include <chrono>

#include "engine.h"
#include "file_bytes.h"
#include "program_folder.h"
#include "program_state.h"
#include "quarantine.h"
#include "reports.h"
#include "scan_dispatch.h"
#include "scan_services.h"

namespace kestrelon {
namespace {

constexpr uint64_t MeterGreenLimit = 1'500'000;
constexpr uint64_t MeterYellowLimit = 3'000'000;

// State of the walk of one start folder.
struct WalkContext {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  double kilobytes = 0;
  dev_t rootDevice = 0;
  bool haveRootDevice = false;
  std::optional<FileIdentity> programFolder;
};

WalkContext& Context() {
  static WalkContext context;
  return context;
}

ScanView& View() { return *Services().view; }

bool Stopped() { return State().flags.StopRequested; }

bool IsBelowProgramFolderByName(const std::string& folder) {
  return folder.starts_with(ProgramFolder());
}

bool CountsForSpeed(const std::string& name) {
  const std::string upper = UpperCase(name);
  return upper != "PAGEFILE.SYS" && upper != "HIBERFIL.SYS";
}

void ShowSpeed() {
  const auto& context = Context();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - context.start).count();
  if (seconds > 0)
    View().SetLabel(PanelLabel::AverageSpeed,
                    TwoDecimals(context.kilobytes / seconds / 1024) + " MB/sec");
}

// Returns true when the file left its place (moved into quarantine).
bool ReportInfection(const std::string& folder, const std::string& name, uint64_t size,
                     int16_t virusNumber) {
  auto& state = State();
  const std::string path = folder + name;
  const std::string virusName = VirusName(virusNumber);
  ++state.counters.InfectionCount;
  WriteHtmlReportLine(HtmlReport::Report, virusName, path);
  AddFoundVirus(virusName);
  View().SetLabel(PanelLabel::Infections, std::to_string(state.counters.InfectionCount));
  auto& dialog = state.virusDialog;
  dialog.FoundVirusName = virusName;
  dialog.FoundFileName = name;
  dialog.FoundFolder = folder;
  dialog.FoundSizeText = std::to_string(size) + " Bytes";
  ShowVirusDialogUnlessSuppressed();
  dialog.PackerText.clear();
  bool moved = false;
  if (state.quarantineMoveEnabled) moved = QuarantineMove(path);
  // A moved file is already in quarantine; copying what is no longer there would only fail.
  if (state.quarantineCopyEnabled && !moved) QuarantineCopy(path);
  LogReportLine("Infected: " + path + " -> " + virusName);
  return moved;
}

void ScanEntry(FolderListing& listing, FolderEntry& entry, bool belowProgramFolder) {
  auto& state = State();
  const std::string& folder = listing.folder;
  const uint64_t size = EntrySize(listing, entry);
  View().SetLabel(PanelLabel::FileName, entry.name);
  View().SetLabel(PanelLabel::FileSize, std::to_string(size));
  state.counters.TotalMegabytes += static_cast<double>(size) / 1024 / 1024;
  View().SetLabel(PanelLabel::TotalSize, TwoDecimals(state.counters.TotalMegabytes) + " MB");
  if (belowProgramFolder) return;
  const int16_t virusNumber = ScanFileByType(folder, entry.name);
  if (CountsForSpeed(entry.name)) {
    Context().kilobytes += static_cast<double>(size) / 1024;
    ShowSpeed();
  }
  if (virusNumber != 0 && !IsIgnoredFileName(entry.name))
    entry.gone = ReportInfection(folder, entry.name, size, virusNumber);
  ++state.counters.FileCount;
  View().SetLabel(PanelLabel::ScannedFiles, std::to_string(state.counters.FileCount));
  FeedMeter(size);
  ServePendingEvents();
}

void ScanFolderFilesOf(FolderListing& listing, bool belowProgramFolder) {
  for (const std::string& pattern : State().scanPatterns.patterns) {
    if (Stopped()) return;
    for (FolderEntry& entry : listing.entries) {
      if (entry.kind != EntryKind::RegularFile || entry.gone) continue;
      if (!MatchesPattern(entry.name, pattern)) continue;
      ScanEntry(listing, entry, belowProgramFolder);
      if (Stopped()) return;
    }
  }
}

bool IsProgramFolder(const FileIdentity& identity) {
  const auto& programFolder = Context().programFolder;
  return programFolder && *programFolder == identity;
}

void WalkFolderOf(const std::string& folder, LinkPolicy links, bool belowProgramFolder) {
  const std::string f = AddBackslash(folder);
  auto listing = ListFolder(f, links);
  if (!listing) return;
  belowProgramFolder = belowProgramFolder || IsBelowProgramFolderByName(f);
  ScanFolderFilesOf(*listing, belowProgramFolder);
  listing->handle.Close();  // a deep tree must not hold one descriptor per level
  auto& state = State();
  for (const FolderEntry& entry : listing->entries) {
    if (Stopped()) return;
    if (entry.kind != EntryKind::Folder || entry.name.front() == '.') continue;
    const auto& context = Context();
    if (context.haveRootDevice && entry.identity.device != context.rootDevice) continue;
    View().SetLabel(PanelLabel::StatusLine, "scanning " + f);
    WalkFolderOf(f + entry.name, LinkPolicy::Refuse,
                 belowProgramFolder || IsProgramFolder(entry.identity));
    ++state.counters.FolderCount;
    View().SetLabel(PanelLabel::ScannedFolders, std::to_string(state.counters.FolderCount));
  }
}

}  // namespace

void FeedMeter(uint64_t size) {
  ScanView& view = View();
  if (size <= MeterGreenLimit) {
    view.UpdateMeter(static_cast<int64_t>(size));
  } else if (size <= MeterYellowLimit) {
    view.SetMeterForeColor(MeterYellow);
    view.UpdateMeter(static_cast<int64_t>(size));
    view.SetMeterForeColor(MeterGreen);
  } else {
    view.SetMeterForeColor(MeterRed);
    view.UpdateMeter(static_cast<int64_t>(MeterYellowLimit));
    view.SetMeterForeColor(MeterGreen);
  }
}

void ScanPath(const std::string& startFolder) {
  auto& context = Context();
  context = WalkContext{};
  context.programFolder = IdentityOf(ProgramFolder());
  // The start folder may be a link (a custom folder chosen through one); its target's file
  // system is the one the walk stays on.
  struct stat st {};
  if (stat(AddBackslash(startFolder).c_str(), &st) == 0) {
    context.rootDevice = st.st_dev;
    context.haveRootDevice = true;
  }
  WalkFolderOf(startFolder, LinkPolicy::Follow, false);
  View().SetLabel(PanelLabel::StatusLine, "Scan complete.");
}

void WalkFolder(const std::string& folder) { WalkFolderOf(folder, LinkPolicy::Follow, false); }

void ScanFolderFiles(FolderListing& listing) {
  ScanFolderFilesOf(listing, IsBelowProgramFolderByName(listing.folder));
}

}  // namespace kestrelon
