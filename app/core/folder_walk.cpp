#include "folder_walk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "display_text.h"
#include "engine.h"
#include "file_bytes.h"
#include "file_patterns.h"
#include "platform/name_lookup.h"
#include "platform/posix_tree.h"
#include "platform/program_folder.h"
#include "program_state.h"
#include "quarantine.h"
#include "reports.h"
#include "scan_dispatch.h"
#include "scan_services.h"

namespace kestrelon {
namespace {

constexpr uint64_t MeterGreenLimit = 1'500'000;
constexpr uint64_t MeterYellowLimit = 3'000'000;
// A file that takes the engine longer than a frame or so: the panel shows its name before its
// scan starts, not a frame into it.
constexpr uint64_t LongScanBytes = 16 * 1024 * 1024;

// The scan patterns of a run and, for the listing in hand, the files that each one matches, in
// listing order. The scan still makes one pass per pattern; only the matching is done at once,
// each name against the few patterns that can take it.
class PatternPasses {
 public:
  explicit PatternPasses(const std::vector<std::string>& patterns)
      : patterns_(patterns), files_(patterns_.size()) {}

  // One list of entry indexes for each pattern, in pattern order.
  const std::vector<std::vector<uint32_t>>& Match(const FolderListing& listing) {
    for (auto& files : files_) files.clear();
    for (uint32_t i = 0; i < listing.entries.size(); ++i) {
      const FolderEntry& entry = listing.entries[i];
      if (entry.kind == EntryKind::RegularFile)
        patterns_.ForEachMatch(entry.name, [&](uint32_t p) { files_[p].push_back(i); });
    }
    return files_;
  }

 private:
  ScanPatternSet patterns_;
  std::vector<std::vector<uint32_t>> files_;  // kept from folder to folder, with its room
};

// State of the walk of one start folder.
struct WalkContext {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  double kilobytes = 0;
  dev_t rootDevice = 0;
  bool haveRootDevice = false;
  std::optional<FileIdentity> programFolder;
  std::optional<PatternPasses> passes;  // made by the walk from the run's scan patterns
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

bool CountsForSpeed(std::string_view name) {
  return !NamesAlike(name, "PAGEFILE.SYS") && !NamesAlike(name, "HIBERFIL.SYS");
}

void ShowSpeed() {
  const auto& context = Context();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - context.start).count();
  if (seconds > 0)
    View().SetLabel(PanelLabel::AverageSpeed,
                    TwoDecimals(context.kilobytes / seconds / 1024) + " MB/sec");
}

// Returns true when the file left its place (moved into quarantine). `scanned` is the file as
// the scan found it: quarantine takes no other one.
bool ReportInfection(const std::string& folder, const std::string& name, uint64_t size,
                     int16_t virusNumber, const posix::FileStamp& scanned) {
  auto& state = State();
  const std::string path = folder + name;
  const std::string virusName = VirusName(virusNumber);
  ++state.counters.InfectionCount;
  WriteHtmlReportLine(HtmlReport::Report, virusName, path);
  AddFoundVirus(virusName);
  View().SetLabel(PanelLabel::Infections, std::to_string(state.counters.InfectionCount));
  ShowFinding(virusName, name, folder, std::to_string(size) + " Bytes");
  bool moved = false;
  if (state.quarantineMoveEnabled) moved = QuarantineMove(path, scanned);
  // A moved file is already in quarantine; copying what is no longer there would only fail. A
  // copy that fails has said why in the report, and the file stays where it is either way.
  if (state.quarantineCopyEnabled && !moved) static_cast<void>(QuarantineCopy(path, scanned));
  LogReportLine("Infected: " + path + " -> " + virusName);
  return moved;
}

enum class Unscanned { File, Folder };

// A file or folder the scan could not look into: counted as the walk counts it, but never
// passed over in silence.
void ReportNotScanned(const std::string& path, Unscanned what, const std::string& why) {
  const bool folder = what == Unscanned::Folder;
  const std::string reason = " (" + why + ")";
  WriteHtmlReportLine(HtmlReport::Warnings, folder ? FolderNotScannedLabel : FileNotScannedLabel,
                      path + reason);
  LogWarningLine(std::string(folder ? FolderNotScannedLine : FileNotScannedLine) + path + reason);
}

// A file whose scan Stop ended half-way: neither clean nor counted, and named below the stop.
void ReportCutShort(const std::string& path) {
  WriteHtmlReportLine(HtmlReport::Warnings, FileNotScannedLabel,
                      path + " (the scan was stopped in it)");
  LogWarningLine(FileCutShortLine + path);
  LogReportLine(FileCutShortReportLine + path);
}

struct FileScan {
  int16_t virusNumber = 0;
  bool cutShort = false;  // Stop ended the engine's scan half-way
};

// Adds to "Scan completed" (a negative count takes back what was added).
void AddToTotalSize(double bytes) {
  auto& total = State().counters.TotalMegabytes;
  total += bytes / 1024 / 1024;
  View().SetLabel(PanelLabel::TotalSize, TwoDecimals(total) + " MB");
}

// Dispatches the file by kind, in a scan that Stop may end half-way (see StoppableScan).
FileScan ScanStoppable(const FolderListing& listing, const FolderEntry& entry, uint64_t size) {
  if (size >= LongScanBytes) ServePendingEventsNow();
  const StoppableScan scan;
  const int16_t virusNumber = ScanFileByType(listing.folder, entry.name);
  return {virusNumber, scan.CutShort()};
}

void ScanEntry(FolderListing& listing, FolderEntry& entry, bool belowProgramFolder) {
  auto& state = State();
  const std::string& folder = listing.folder;
  // The engine reads files by path, and says "clean" for one it cannot open; so each file is
  // opened once here first, and one that cannot be is reported instead of passing as clean.
  const int openError = belowProgramFolder ? 0 : ProbeEntry(listing, entry);
  const uint64_t size = EntrySize(listing, entry);
  View().SetLabel(PanelLabel::FileName, DisplayText(entry.name));
  View().SetLabel(PanelLabel::FileSize, std::to_string(size));
  AddToTotalSize(static_cast<double>(size));
  if (belowProgramFolder) return;
  FileScan scan;
  if (openError != 0)
    ReportNotScanned(folder + entry.name, Unscanned::File,
                     openError == EINVAL ? "no longer a regular file" : std::strerror(openError));
  else
    scan = ScanStoppable(listing, entry, size);
  const int16_t virusNumber = scan.virusNumber;
  if (scan.cutShort && virusNumber == 0) {
    // Its bytes were not all scanned: "Scan completed" must not claim them.
    AddToTotalSize(-static_cast<double>(size));
    ReportCutShort(folder + entry.name);
    return;
  }
  if (CountsForSpeed(entry.name)) {
    Context().kilobytes += static_cast<double>(size) / 1024;
    ShowSpeed();
  }
  // A file is scanned only once probed (openError 0), so its stamp is there.
  if (virusNumber != 0 && !IsIgnoredFileName(entry.name))
    entry.gone = ReportInfection(folder, entry.name, size, virusNumber,
                                 entry.probed.value_or(posix::FileStamp{}));
  ++state.counters.FileCount;
  View().SetLabel(PanelLabel::ScannedFiles, std::to_string(state.counters.FileCount));
  FeedMeter(size);
  ServePendingEvents();
}

void ScanFolderFilesOf(FolderListing& listing, bool belowProgramFolder, PatternPasses& passes) {
  for (const std::vector<uint32_t>& files : passes.Match(listing)) {
    if (Stopped()) return;
    for (const uint32_t i : files) {
      FolderEntry& entry = listing.entries[i];
      if (entry.gone) continue;  // quarantined by an earlier pass
      ScanEntry(listing, entry, belowProgramFolder);
      if (Stopped()) return;
    }
  }
}

bool IsProgramFolder(const FileIdentity& identity) {
  const auto& programFolder = Context().programFolder;
  return programFolder && *programFolder == identity;
}

// One folder of the walk in hand: its listing, and how far its subfolders have been walked.
struct WalkLevel {
  FolderListing listing;
  std::size_t next = 0;
  bool belowProgramFolder = false;
  struct stat identity {};
};

// The next subfolder of the level to walk, or nullptr when there is none left.
const FolderEntry* NextSubfolder(WalkLevel& level) {
  const auto& context = Context();
  while (level.next < level.listing.entries.size()) {
    const FolderEntry& entry = level.listing.entries[level.next++];
    if (entry.kind != EntryKind::Folder) continue;  // "." and ".." are not listed
    if (context.haveRootDevice && entry.identity.device != context.rootDevice) continue;
    return &entry;
  }
  return nullptr;
}

void CountWalkedFolder() {
  auto& state = State();
  ++state.counters.FolderCount;
  View().SetLabel(PanelLabel::ScannedFolders, std::to_string(state.counters.FolderCount));
}

// Scans a listed folder's own files and makes it the level in hand.
void EnterFolder(std::vector<WalkLevel>& levels, FolderListing listing, bool belowProgramFolder) {
  WalkLevel level;
  level.belowProgramFolder = belowProgramFolder || IsBelowProgramFolderByName(listing.folder);
  fstat(listing.handle.get(), &level.identity);
  level.listing = std::move(listing);
  if (const int error = level.listing.readError; error != 0)
    ReportNotScanned(level.listing.folder, Unscanned::Folder,
                     std::string("its listing broke off: ") + std::strerror(error));
  ScanFolderFilesOf(level.listing, level.belowProgramFolder, *Context().passes);
  levels.push_back(std::move(level));
}

// Whether fd is open on the folder that had the status `identity` when it was entered.
bool IsOpenOn(const posix::UniqueFd& fd, const struct stat& identity) {
  struct stat now {};
  return fd.valid() && fstat(fd.get(), &now) == 0 && posix::SameFile(now, identity);
}

// Leaves the level in hand for its parent, whose descriptor is opened again through ".." of the
// one left (only the level in hand keeps one open, so a tree of any depth takes a few). When
// the folder left was moved away during the scan, the parent is looked for where it stood; when
// it is not there either (the parent itself was moved), its remaining subfolders are passed over
// with a warning, and its own parent is then looked for by its path in turn.
void LeaveFolder(std::vector<WalkLevel>& levels) {
  WalkLevel done = std::move(levels.back());
  levels.pop_back();
  if (levels.empty()) return;
  CountWalkedFolder();
  WalkLevel& parent = levels.back();
  constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  posix::UniqueFd up = posix::OpenFolderAt(done.listing.handle.get(), "..");
  if (!IsOpenOn(up, parent.identity))
    up = posix::UniqueFd(open(posix::ReachablePath(parent.listing.folder).c_str(), FolderFlags));
  if (IsOpenOn(up, parent.identity)) {
    parent.listing.handle = std::move(up);
    return;
  }
  if (parent.next < parent.listing.entries.size())
    ReportNotScanned(parent.listing.folder, Unscanned::Folder, "moved during the scan");
  parent.next = parent.listing.entries.size();
}

// The walk of a start folder, depth-first: a folder's files, then each of its subfolders in
// listing order, each opened by descriptor from its parent, so depth is no limit.
void WalkTree(FolderListing start) {
  std::vector<WalkLevel> levels;
  EnterFolder(levels, std::move(start), false);
  while (!levels.empty()) {
    WalkLevel& level = levels.back();
    const FolderEntry* sub = Stopped() ? nullptr : NextSubfolder(level);
    if (sub == nullptr) {
      LeaveFolder(levels);
      continue;
    }
    const std::string& f = level.listing.folder;
    View().SetLabel(PanelLabel::StatusLine, "scanning " + DisplayText(f));
    std::string subfolder = f + sub->name + "/";
    auto listing = ListFolderAt(level.listing, sub->name, subfolder);
    if (!listing) {
      ReportNotScanned(subfolder, Unscanned::Folder, std::strerror(errno));
      CountWalkedFolder();
      continue;
    }
    const bool below = level.belowProgramFolder || IsProgramFolder(sub->identity);
    level.listing.handle.Close();  // opened again through ".." once the subfolder is done
    EnterFolder(levels, std::move(*listing), below);
  }
}

void WalkFolderOf(const std::string& folder, LinkPolicy links) {
  // A run never changes its patterns.
  Context().passes.emplace(State().scanPatterns.patterns);
  const std::string f = AddBackslash(folder);
  auto listing = ListFolder(f, links);
  if (!listing) {
    ReportNotScanned(f, Unscanned::Folder, std::strerror(errno));
    return;
  }
  WalkTree(std::move(*listing));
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
  WalkFolderOf(startFolder, LinkPolicy::Follow);
  View().SetLabel(PanelLabel::StatusLine, "Scan complete.");
}

void WalkFolder(const std::string& folder) { WalkFolderOf(folder, LinkPolicy::Follow); }

void ScanFolderFiles(FolderListing& listing) {
  PatternPasses passes(State().scanPatterns.patterns);
  ScanFolderFilesOf(listing, IsBelowProgramFolderByName(listing.folder), passes);
}

}  // namespace kestrelon
