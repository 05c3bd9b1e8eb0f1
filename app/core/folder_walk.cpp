#include "folder_walk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "display_text.h"
#include "engine.h"
#include "file_bytes.h"
#include "file_patterns.h"
#include "mount_table.h"
#include "platform/name_lookup.h"
#include "platform/posix_tree.h"
#include "platform/program_folder.h"
#include "program_state.h"
#include "quarantine.h"
#include "reports.h"
#include "scan_dispatch.h"
#include "scan_services.h"
#include "scan_subject.h"
#include "scan_warnings.h"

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

struct FileIdentityHash {
  std::size_t operator()(const FileIdentity& id) const {
    return std::hash<ino_t>()(id.inode) ^ (std::hash<dev_t>()(id.device) << 1);
  }
};

// The folders walked so far: by a run's walks, or by one walk outside a run.
using WalkedFolders = std::unordered_set<FileIdentity, FileIdentityHash>;

std::unique_ptr<WalkedFolders>& RunWalked() {
  static std::unique_ptr<WalkedFolders> walked;
  return walked;
}

// State of the walk of one start folder.
struct WalkContext {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  double kilobytes = 0;
  WalkScope scope = WalkScope::LocalMounts;
  WalkedFolders ownWalked;                   // outside a run
  std::optional<std::vector<Mount>> mounts;  // read when the walk first meets a mount
  std::optional<FileIdentity> programFolder;
  std::optional<PatternPasses> passes;  // made by the walk from the run's scan patterns
  // The files whose failed quarantine the user has been told of: a file that two patterns match
  // is scanned, and its quarantine tried, twice, but told of once.
  std::set<std::pair<dev_t, ino_t>> quarantineFailuresTold;
};

WalkContext& Context() {
  static WalkContext context;
  return context;
}

ScanView& View() { return *Services().view; }

WalkedFolders& Walked() { return RunWalked() ? *RunWalked() : Context().ownWalked; }

bool Stopped() { return State().flags.StopRequested; }

std::optional<FileIdentity> ProgramFolderIdentity() {
  struct stat st {};
  if (::stat(ProgramFolder().c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

// Whether the folder open as folderFd is the program folder or lies below it. It is a question
// of which folder it is, not of how its path is spelt: a link to the program folder, a "./" or a
// ".." in the path, or a sibling whose name begins like the program folder's, would fool a test
// of the text. The folders above it are looked at up to the root, by descriptor.
bool IsInProgramFolder(int folderFd, const std::optional<FileIdentity>& programFolder) {
  if (!programFolder) return false;
  constexpr int PathFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // no right to read them needed
  posix::UniqueFd above;
  int at = folderFd;
  struct stat here {};
  if (::fstat(at, &here) != 0) return false;
  for (;;) {
    if (FileIdentity{here.st_dev, here.st_ino} == *programFolder) return true;
    posix::UniqueFd parent(::openat(at, "..", PathFlags));
    struct stat up {};
    if (!parent.valid() || ::fstat(parent.get(), &up) != 0) return false;
    if (posix::SameFile(up, here)) return false;  // the root, whose ".." is itself
    above = std::move(parent);
    at = above.get();
    here = up;
  }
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

// Tells the user on screen that a quarantine asked for did not happen, once per file: the
// report line alone is not where a user looks, and cannot be written at all when REPORTS is
// not a folder. Without this the user would take the threat for gone.
void TellQuarantineFailure(const InfectedFile& file, const char* step, const std::string& why) {
  const auto told =
      Context().quarantineFailuresTold.insert({file.scanned.device, file.scanned.inode});
  if (!told.second) return;
  ShowMessage(std::string(QuarantineFailedText) + step + " into quarantine:\n" +
              DisplayText(file.path) + "\n(" + why + ")");
}

// Quarantines the infected file as the switches say; true when it left its place (moved).
bool QuarantineInfected(const InfectedFile& file) {
  const auto& state = State();
  bool moved = false;
  if (state.quarantineMoveEnabled) {
    const QuarantineOutcome move = QuarantineMove(file);
    moved = move.done;
    if (!moved) TellQuarantineFailure(file, "moved", move.failure);
  }
  // A moved file is already in quarantine; copying what is no longer there would only fail. A
  // copy that fails has said why in the report, and the file stays where it is either way.
  if (state.quarantineCopyEnabled && !moved) {
    const QuarantineOutcome copy = QuarantineCopy(file);
    if (!copy.done) TellQuarantineFailure(file, "copied", copy.failure);
  }
  return moved;
}

// Returns true when the file left its place (moved into quarantine). `file` is the file as the
// scan read it: quarantine takes no other one.
bool ReportInfection(const FolderListing& listing, const InfectedFile& file, uint64_t size,
                     int16_t virusNumber) {
  auto& state = State();
  const std::string virusName = VirusName(virusNumber);
  ++state.counters.InfectionCount;
  WriteHtmlReportLine(HtmlReport::Report, virusName, file.path);
  AddFoundVirus(virusName);
  View().SetLabel(PanelLabel::Infections, std::to_string(state.counters.InfectionCount));
  ShowFinding(virusName, file.name, listing.folder, std::to_string(size) + " Bytes");
  const bool moved = QuarantineInfected(file);
  LogReportLine("Infected: " + file.path + " -> " + virusName);
  return moved;
}

enum class Unscanned { File, Folder, Mount };

// A file or folder the scan could not look into (or a mount it does not enter): counted as the
// walk counts it, but never passed over in silence.
void ReportNotScanned(const std::string& path, Unscanned what, const std::string& why) {
  const bool folder = what != Unscanned::File;
  const std::string reason = " (" + why + ")";
  const char* line = what == Unscanned::Mount    ? MountNotScannedLine
                     : what == Unscanned::Folder ? FolderNotScannedLine
                                                 : FileNotScannedLine;
  ReportWarning(folder ? FolderNotScannedLabel : FileNotScannedLabel, path + reason,
                {line + path + reason});
}

// A file whose scan Stop ended half-way: neither clean nor counted, and named below the stop.
void ReportCutShort(const std::string& path) {
  ReportWarning(FileNotScannedLabel, path + " (the scan was stopped in it)",
                {FileCutShortLine + path});
  LogReportLine(FileCutShortReportLine + path);
}

struct FileScan {
  int16_t virusNumber = 0;
  bool cutShort = false;  // Stop ended the engine's scan half-way
  int notRead = 0;        // why the engine could not read all of it (an errno), 0 when it did
};

// Adds to "Scan completed" (a negative count takes back what was added).
void AddToTotalSize(double bytes) {
  auto& total = State().counters.TotalMegabytes;
  total += bytes / 1024 / 1024;
  View().SetLabel(PanelLabel::TotalSize, TwoDecimals(total) + " MB");
}

// Dispatches the file by kind, in a scan that Stop may end half-way (see StoppableScan) and
// whose reads the engine may fail to make (FileReadWatch).
FileScan ScanStoppable(const ScanSubject& file, uint64_t size) {
  if (size >= LongScanBytes) ServePendingEventsNow();
  const StoppableScan scan;
  const FileReadWatch watch;
  const int16_t virusNumber = ScanFileByType(file);
  return {virusNumber, scan.CutShort(), watch.NotRead()};
}

void ScanEntry(FolderListing& listing, FolderEntry& entry, bool belowProgramFolder) {
  auto& state = State();
  const std::string path = listing.folder + entry.name;
  // Each file is opened once, here, through its folder's descriptor and never through a link;
  // that open file is what the engine reads and quarantine takes, whatever becomes of its path
  // meanwhile. One that cannot be opened is reported instead of passing as clean.
  posix::UniqueFd file;
  if (!belowProgramFolder) file = OpenEntry(listing, entry);
  const int openError = belowProgramFolder || file.valid() ? 0 : errno;
  const uint64_t size = EntrySize(listing, entry);
  View().SetLabel(PanelLabel::FileName, DisplayText(entry.name));
  View().SetLabel(PanelLabel::FileSize, std::to_string(size));
  AddToTotalSize(static_cast<double>(size));
  if (belowProgramFolder) return;
  FileScan scan;
  if (openError == 0) scan = ScanStoppable(ScanSubject{file.get(), path}, size);
  const int16_t virusNumber = scan.virusNumber;
  if (virusNumber == 0 && (openError != 0 || scan.cutShort || scan.notRead != 0)) {
    // Its bytes were not all scanned: it is neither clean nor counted, and "Scan completed" must
    // not claim them.
    AddToTotalSize(-static_cast<double>(size));
    if (scan.cutShort)
      ReportCutShort(path);
    else if (openError == EINVAL)
      ReportNotScanned(path, Unscanned::File, "no longer a regular file");
    else if (openError != 0)
      ReportNotScanned(path, Unscanned::File, std::strerror(openError));
    else
      ReportFileNotScanned(path, CouldNotBeReadText(scan.notRead));
    return;
  }
  if (CountsForSpeed(entry.name)) {
    Context().kilobytes += static_cast<double>(size) / 1024;
    ShowSpeed();
  }
  // A file is scanned only once opened, so its stamp is there.
  if (virusNumber != 0 && !IsIgnoredFileName(entry.name)) {
    const InfectedFile infected{file.get(), listing.handle.get(), entry.name, path,
                                entry.probed.value_or(posix::FileStamp{})};
    entry.gone = ReportInfection(listing, infected, size, virusNumber);
  }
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

// Whether the walk enters the file system mounted on the subfolder `entry` of the level. A
// fixed drive's walk never does; a custom folder's enters a local one (and one the mount table
// does not list: a subvolume of the file system above it) and names any other in the warnings.
bool EntersMount(const WalkLevel& level, const FolderEntry& entry) {
  auto& context = Context();
  if (context.scope == WalkScope::OwnFileSystem) return false;
  if (!context.mounts) context.mounts = ReadMountTable();
  const auto mount = MountOfDevice(*context.mounts, entry.identity.device);
  if (!mount || IsLocalFileSystem(*mount)) return true;
  ReportNotScanned(level.listing.folder + entry.name + "/", Unscanned::Mount,
                   WhyMountIsNotWalked(*mount));
  return false;
}

// The next subfolder of the level to walk, or nullptr when there is none left.
const FolderEntry* NextSubfolder(WalkLevel& level) {
  while (level.next < level.listing.entries.size()) {
    const FolderEntry& entry = level.listing.entries[level.next++];
    if (entry.kind != EntryKind::Folder) continue;  // "." and ".." are not listed
    if (entry.identity.device != level.identity.st_dev && !EntersMount(level, entry)) continue;
    if (Walked().contains(entry.identity)) continue;  // reached again through a bind mount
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
  level.belowProgramFolder = belowProgramFolder;
  fstat(listing.handle.get(), &level.identity);
  Walked().insert(FileIdentity{level.identity.st_dev, level.identity.st_ino});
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
  const bool startBelow = IsInProgramFolder(start.handle.get(), Context().programFolder);
  EnterFolder(levels, std::move(start), startBelow);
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

// Walks a start folder, which may be reached through a link (a custom folder chosen through
// one), unless the run has walked it already (a drive that is a bind mount of another's folder).
void WalkFolderOf(const std::string& folder) {
  auto& context = Context();
  // A run never changes its patterns.
  context.passes.emplace(State().scanPatterns.patterns);
  const std::string f = AddBackslash(folder);
  auto listing = ListFolder(f, LinkPolicy::Follow);
  if (!listing) {
    ReportNotScanned(f, Unscanned::Folder, std::strerror(errno));
    return;
  }
  struct stat st {};
  if (::fstat(listing->handle.get(), &st) == 0 &&
      Walked().contains(FileIdentity{st.st_dev, st.st_ino}))
    return;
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

WalkRun::WalkRun() { RunWalked() = std::make_unique<WalkedFolders>(); }

WalkRun::~WalkRun() { RunWalked().reset(); }

void ScanPath(const std::string& startFolder, WalkScope scope) {
  auto& context = Context();
  context = WalkContext{};
  context.scope = scope;
  context.programFolder = ProgramFolderIdentity();
  WalkFolderOf(startFolder);
  View().SetLabel(PanelLabel::StatusLine, "Scan complete.");
}

void WalkFolder(const std::string& folder) {
  if (!Context().programFolder) Context().programFolder = ProgramFolderIdentity();
  Context().ownWalked.clear();
  WalkFolderOf(folder);
}

void ScanFolderFiles(FolderListing& listing) {
  PatternPasses passes(State().scanPatterns.patterns);
  ScanFolderFilesOf(listing, IsInProgramFolder(listing.handle.get(), ProgramFolderIdentity()),
                    passes);
}

}  // namespace kestrelon
