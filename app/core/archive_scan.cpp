#include "archive_scan.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "engine.h"
#include "program_files.h"
#include "program_folder.h"
#include "program_state.h"
#include "reports.h"
#include "scan_dispatch.h"

namespace kestrelon {
namespace {

namespace fs = std::filesystem;

std::string QuarantineFolder() { return ProgramFolder() + files::QuarantineFolder + "/"; }

// The scratch folder of the archive being scanned, with its trailing "/"; empty when it could
// not be made (then nothing is extracted and every member counts as clean).
std::string& ScratchFolder() {
  static std::string folder;
  return folder;
}

std::string MakeScratchFolder() {
  std::string pattern = QuarantineFolder() + files::ArchiveScratchPrefix + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return "";  // mode 0700
  return pattern + "/";
}

void RemoveScratchFolder(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ignored;
  fs::remove_all(folder, ignored);  // never follows a link
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Bound like the engine's own functions: a library without the entry is a run-time error at
// the call, not an archive without members.
UnzipEntryFn BoundUnzipEntry() {
  return reinterpret_cast<UnzipEntryFn>(EngineSymbol("Wiz_SingleEntryUnzip"));
}

// Lives for the whole process, as the library may write its totals into it.
UnzipCallbacks& CallbackRecord() {
  static UnzipCallbacks callbacks{};
  return callbacks;
}

void ShowProgress(size_t i, size_t n, const std::string& baseName) {
  auto& state = State();
  const std::string counted = std::to_string(i) + "/" + std::to_string(n);
  if (state.flags.DragScanMode) {
    Services().dragView->SetLabel1(counted);
  } else {
    ++state.counters.FileCount;
    ScanView& view = *Services().view;
    view.SetLabel(PanelLabel::ArchiveProgress, baseName);
    view.SetLabel(PanelLabel::ScannedFiles, std::to_string(state.counters.FileCount));
    view.SetLabel(PanelLabel::PackerLine, ZipProgressText + counted);
  }
  ServePendingEvents();
}

// Scans the extracted member and deletes it; a member that is not there counts as clean.
int16_t ScanExtractedMember(const std::string& baseName) {
  const std::string& folder = ScratchFolder();
  if (folder.empty()) return 0;
  const std::string path = folder + baseName;
  if (!IsRegularFile(path)) return 0;
  const int16_t found =
      State().flags.DragScanMode ? DragScanFile(path) : ScanFileByType(folder, baseName);
  // Members are created with mode 0600, so there are no attributes to clear before deleting.
  std::error_code ignored;
  fs::remove(path, ignored);
  return found;
}

void ReportMemberInfection(int16_t virusNumber, const std::string& archivePath,
                           const ArchiveMember& member, const std::string& baseName) {
  auto& state = State();
  const bool dragMode = state.flags.DragScanMode;
  const std::string virusName = VirusName(virusNumber);
  if (!dragMode) {
    ++state.counters.InfectionCount;
    WriteHtmlReportLine(HtmlReport::Report, virusName, archivePath + "->" + member.storedName);
  }
  AddFoundVirus(virusName);
  if (!dragMode)
    Services().view->SetLabel(PanelLabel::Infections,
                              std::to_string(state.counters.InfectionCount));
  VirusDialogData& dialog = state.virusDialog;
  dialog.FoundVirusName = virusName;
  dialog.FoundFileName = baseName;
  dialog.FoundFolder = archivePath;
  dialog.FoundSizeText = ZipSizeText;
  ShowVirusDialogUnlessSuppressed();
  dialog.PackerText.clear();
}

// The library keeps the archive open from the listing to the last extraction; this lets go of
// it, so that no archive stays open between scans.
void ReleaseUnzipArchive() {
  const UnzipEntryFn entry = BoundUnzipEntry();
  if (entry == nullptr) return;
  UnzipOptions options{};
  options.MemberIndex = -1;
  entry(0, nullptr, 0, nullptr, &options, &CallbackRecord());
}

class ZipArchiveScannerSeam final : public ArchiveScanner {
 public:
  void ScanZipArchive(const std::string& archivePath) override {
    kestrelon::ScanZipArchive(archivePath);
  }
};

}  // namespace

void CallUnzipLibrary(const UnzipCallValues& values) {
  const UnzipEntryFn entry = BoundUnzipEntry();
  if (entry == nullptr) return;
  UnzipOptions options{};
  options.ListArchive = values.listing ? 1 : 0;
  options.KeepFolders = values.listing ? 1 : 0;
  options.ArchivePath = values.archivePath.c_str();
  options.TargetFolder = values.targetFolder.c_str();
  options.MemberIndex = values.memberIndex;
  options.SizeLimit = MaxArchiveMemberSize;
  options.KeepArchiveOpen = 1;

  UnzipCallbacks& callbacks = CallbackRecord();
  callbacks.Print = &UnzipPrintCallback;
  callbacks.Sound = nullptr;
  callbacks.Replace = &UnzipReplaceCallback;
  callbacks.Password = &UnzipPasswordCallback;
  callbacks.List = &UnzipListCallback;
  callbacks.Service = &UnzipServiceCallback;

  std::vector<const char*> include;
  for (const std::string& name : values.includeNames) include.push_back(name.c_str());
  entry(static_cast<int32_t>(include.size()), include.empty() ? nullptr : include.data(), 0,
        nullptr, &options, &callbacks);
}

void ExtractArchiveEntry(const ArchiveMember& member) {
  UnzipModule().messageBuffer.clear();
  if (ScratchFolder().empty()) return;
  UnzipCallValues values;
  values.archivePath = UnzipModule().archivePath;
  values.targetFolder = ScratchFolder();
  values.includeNames = {member.storedName};
  values.memberIndex = static_cast<int64_t>(member.index);
  CallUnzipLibrary(values);
}

void ScanZipArchive(const std::string& archivePath) {
  ClearArchiveMembers();
  UnzipModule().archivePath = archivePath;
  UnzipCallValues listing;
  listing.listing = true;
  listing.archivePath = archivePath;
  CallUnzipLibrary(listing);

  ScratchFolder() = MakeScratchFolder();
  // The list is copied: a member's scan must not see it change under its feet.
  const std::vector<ArchiveMember> members = UnzipModule().members;
  const size_t n = members.size();
  for (size_t i = 0; i < n; ++i) {
    const ArchiveMember& member = members[i];
    const std::string baseName = FileNamePart(member.storedName);
    ShowProgress(i + 1, n, baseName);
    if (member.unreadable) {
      WriteHtmlReportLine(HtmlReport::Archpack, ScanSkippedLabel, UnreadableMethodText);
      continue;
    }
    ExtractArchiveEntry(member);
    const int16_t found = ScanExtractedMember(baseName);
    if (found != 0 && !IsIgnoredFileName(baseName))
      ReportMemberInfection(found, archivePath, member, baseName);
  }
  ReleaseUnzipArchive();
  RemoveScratchFolder(ScratchFolder());
  ScratchFolder().clear();
  if (State().flags.DragScanMode) Services().dragView->SetLabel1(DragIdleText);
}

void RemoveArchiveScratchFolders() {
  std::vector<fs::path> leftovers;
  std::error_code error;
  for (fs::directory_iterator it(QuarantineFolder(), error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().filename().string().rfind(files::ArchiveScratchPrefix, 0) == 0)
      leftovers.push_back(it->path());
  }
  for (const fs::path& leftover : leftovers) {
    std::error_code ignored;
    fs::remove_all(leftover, ignored);  // a link of that name goes, not what it points at
  }
}

ArchiveScanner& ZipArchiveScanner() {
  static ZipArchiveScannerSeam scanner;
  return scanner;
}

}  // namespace kestrelon
