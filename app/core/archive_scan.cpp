#include "archive_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "display_text.h"
#include "engine.h"
#include "platform/file_name.h"
#include "platform/open_file_name.h"
#include "platform/posix_tree.h"
#include "platform/program_files.h"
#include "platform/program_folder.h"
#include "program_state.h"
#include "quarantine.h"
#include "reports.h"
#include "scan_dispatch.h"
#include "scan_warnings.h"

namespace kestrelon {
namespace {

// The scratch folder of the archive being scanned: made inside INFECTED through INFECTED's own
// descriptor, and held open, so that members are written, read and removed in that very folder
// even should INFECTED be replaced by a link meanwhile. No folder when it could not be made
// (then nothing is extracted, and every member says why).
struct Scratch {
  posix::UniqueFd quarantine;
  std::string name;  // its name in INFECTED
  posix::UniqueFd folder;
  std::string whyNot;  // the reason in the members' "[Scan skipped]" lines
};

Scratch& ScratchFolder() {
  static Scratch scratch;
  return scratch;
}

std::string CouldNotBeExtracted(int error) {
  return "(could not be extracted: " + std::string(std::strerror(error)) + ")";
}

Scratch MakeScratchFolder() {
  Scratch scratch;
  scratch.quarantine = OpenQuarantineFolder();
  if (!scratch.quarantine.valid()) {
    scratch.whyNot = "(not extracted, " + QuarantineFolderProblem(errno) + ")";
    return scratch;
  }
  const auto name =
      posix::MakeTemporaryFolderAt(scratch.quarantine.get(), files::ArchiveScratchPrefix, 0700);
  if (name) scratch.folder = posix::OpenFolderAt(scratch.quarantine.get(), name->c_str());
  if (!scratch.folder.valid()) {
    scratch.whyNot = CouldNotBeExtracted(errno);
    if (name) static_cast<void>(posix::RemoveTreeAt(scratch.quarantine.get(), name->c_str()));
    return scratch;
  }
  scratch.name = *name;
  return scratch;
}

// Removes the scratch folder with whatever is left in it (never following a link). One that
// cannot go is removed by the next start-up.
void RemoveScratchFolder(Scratch& scratch) {
  scratch.folder.Close();
  if (!scratch.name.empty())
    static_cast<void>(posix::RemoveTreeAt(scratch.quarantine.get(), scratch.name.c_str()));
  scratch = Scratch{};
}

void RemoveMemberFile(const std::string& fileName) {
  ::unlinkat(ScratchFolder().folder.get(), fileName.c_str(), 0);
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
  const std::string counted = std::to_string(i) + "/" + std::to_string(n);
  if (State().flags.DragScanMode) {
    Services().dragView->SetLabel1(counted);
  } else {
    ScanView& view = *Services().view;
    view.SetLabel(PanelLabel::ArchiveProgress, DisplayText(baseName));
    view.SetLabel(PanelLabel::PackerLine, ZipProgressText + counted);
  }
  ServePendingEvents();
}

// A member is counted once its scan is over; one that was not scanned (not extracted, not read,
// cut short by Stop) is not, and must not pass for a clean one.
void CountMember() {
  auto& state = State();
  if (state.flags.DragScanMode) return;
  ++state.counters.FileCount;
  Services().view->SetLabel(PanelLabel::ScannedFiles, std::to_string(state.counters.FileCount));
}

// The name a member is created under in the scratch folder: its own base name when that can be
// created as it is, otherwise one of ours. Either way its bytes are scanned.
std::string ScratchFileName(const std::string& baseName, size_t number) {
  if (IsPlainFileName(baseName)) return baseName;
  return files::ArchiveMemberPrefix + std::to_string(number);
}

// Why a member was not scanned, for its "[Scan skipped]" line; empty when a line was written
// already (the password callback writes its own).
std::string SkipReason(const Extraction& extraction) {
  const auto becauseOf = [](int error) {
    return error == 0 ? std::string(NotExtractedText) : CouldNotBeExtracted(error);
  };
  switch (extraction.outcome) {
    case UnzipExtractNoPassword: return "";
    case UnzipExtractTooLarge: return TooLargeText;
    case UnzipExtractUnsupported: return UnreadableMethodText;
    case UnzipExtractDamaged: return DamagedMemberText;
    case UnzipExtractLongerThanListed: return LongerThanListedText;
    default: return becauseOf(extraction.error);
  }
}

// What became of one member's turn: its VirusNumber, and whether it counts among the files. A
// member that was not scanned (not extracted, or its bytes not read by the engine) does not, as
// no file the walk did not scan does; its "[Scan skipped]" line and its warning say why.
struct MemberScan {
  int16_t found = 0;
  bool counted = false;
};

// Scans the extracted member, as the file it was extracted to, and deletes it. A member whose
// bytes the engine could not read gets its "[Scan skipped]" line and is not scanned.
MemberScan ScanExtractedMember(const ArchiveMember& member, const std::string& fileName) {
  const posix::UniqueFd extracted = posix::OpenRegularFileAt(
      ScratchFolder().folder.get(), fileName.c_str(), posix::Links::NoFollow);
  if (!extracted.valid()) {
    // Something other than the member's file under its name (EINVAL) is no member at all.
    ReportSkippedMember(SkipReason({UnzipExtractNothing, errno == EINVAL ? 0 : errno}),
                        member.storedName);
    RemoveMemberFile(fileName);
    return {};
  }
  const ScanSubject subject{extracted.get(), UnzipModule().archivePath + "->" + member.storedName};
  UnzipModule().memberInScan = member.storedName;
  const FileReadWatch watch;
  const int16_t found =
      State().flags.DragScanMode ? DragScanFile(subject) : ScanFileByType(subject);
  UnzipModule().memberInScan.clear();
  // Members are created with mode 0600, so there are no attributes to clear before deleting.
  RemoveMemberFile(fileName);
  if (found == 0 && watch.NotRead() != 0) {
    ReportSkippedMember(CouldNotBeReadText(watch.NotRead()), member.storedName);
    return {};
  }
  return {found, true};
}

// Extracts and scans one member; a member that is not extracted completely is not scanned,
// and whatever part of it was written goes unscanned too.
MemberScan ScanMember(const ArchiveMember& member, const std::string& fileName) {
  if (!ScratchFolder().folder.valid()) {
    ReportSkippedMember(ScratchFolder().whyNot, member.storedName);
    return {};
  }
  Extraction extraction = ExtractArchiveEntry(member, fileName);
  if (extraction.outcome == UnzipExtractExtracted) return ScanExtractedMember(member, fileName);
  RemoveMemberFile(fileName);
  if (const std::string reason = SkipReason(extraction); !reason.empty())
    ReportSkippedMember(reason, member.storedName);
  return {};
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
  ShowFinding(virusName, baseName, archivePath, ZipSizeText);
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
  bool ScanZipArchive(const ScanSubject& archive) override {
    return kestrelon::ScanZipArchive(archive);
  }
};

}  // namespace

int32_t CallUnzipLibrary(const UnzipCallValues& values, Extraction* extraction) {
  const UnzipEntryFn entry = BoundUnzipEntry();
  if (entry == nullptr) return UnzipBadParameter;
  UnzipOptions options{};
  options.ListArchive = values.listing ? 1 : 0;
  options.KeepFolders = values.listing ? 1 : 0;
  options.ArchivePath = values.archivePath.c_str();
  options.TargetFolder = values.targetFolder.c_str();
  options.MemberIndex = values.memberIndex;
  options.SizeLimit = MaxArchiveMemberSize;
  options.KeepArchiveOpen = 1;
  options.TargetName = values.targetName.empty() ? nullptr : values.targetName.c_str();

  UnzipCallbacks& callbacks = CallbackRecord();
  callbacks.Print = &UnzipPrintCallback;
  callbacks.Sound = nullptr;
  callbacks.Replace = &UnzipReplaceCallback;
  callbacks.Password = &UnzipPasswordCallback;
  callbacks.List = &UnzipListCallback;
  callbacks.Service = &UnzipServiceCallback;
  callbacks.LastOutcome = UnzipExtractNothing;
  callbacks.LastError = 0;

  std::vector<const char*> include;
  for (const std::string& name : values.includeNames) include.push_back(name.c_str());
  const int32_t result =
      entry(static_cast<int32_t>(include.size()), include.empty() ? nullptr : include.data(), 0,
            nullptr, &options, &callbacks);
  if (extraction != nullptr) *extraction = {callbacks.LastOutcome, callbacks.LastError};
  return result;
}

Extraction ExtractArchiveEntry(const ArchiveMember& member, const std::string& fileName) {
  UnzipModule().messageBuffer.clear();
  UnzipCallValues values;
  values.archivePath = UnzipModule().archiveOpenName;
  values.targetFolder = posix::OpenFolderName(ScratchFolder().folder.get());
  values.memberIndex = static_cast<int64_t>(member.index);
  values.targetName = fileName;
  // The index picks the member; its name, when the list holds it in full, must agree, so that
  // an archive changed since its listing cannot hand over another member under this one's name.
  if (member.storedName.size() < MaxListedNameLength) values.includeNames = {member.storedName};
  Extraction extraction;
  CallUnzipLibrary(values, &extraction);
  return extraction;
}

bool ScanZipArchive(const ScanSubject& archive) {
  ClearArchiveMembers();
  UnzipModule().archivePath = archive.shownPath;
  UnzipModule().archiveOpenName = posix::OpenFileName(archive.fd);
  UnzipCallValues listing;
  listing.listing = true;
  listing.archivePath = UnzipModule().archiveOpenName;
  if (CallUnzipLibrary(listing) == UnzipNoArchive) {
    ReleaseUnzipArchive();
    return false;
  }

  ScratchFolder() = MakeScratchFolder();
  // The list is copied: a member's scan must not see it change under its feet.
  const std::vector<ArchiveMember> members = UnzipModule().members;
  const size_t n = members.size();
  for (size_t i = 0; i < n; ++i) {
    const ArchiveMember& member = members[i];
    const std::string baseName = FileNamePart(member.storedName);
    ShowProgress(i + 1, n, baseName);
    // After a Stop no member is extracted or scanned: the scan in hand (the archive's) counts as
    // cut short, and the walk names the archive as not scanned to its end.
    if (StoppableScan::StopsHere()) break;
    const MemberScan scan = ScanMember(member, ScratchFileName(baseName, i + 1));
    // The engine ended this member's scan: unless it found something first, the member is
    // neither clean nor counted.
    if (scan.found == 0 && StoppableScan::InHandCutShort()) break;
    if (!scan.counted) continue;
    CountMember();
    if (scan.found != 0 && !IsIgnoredFileName(baseName))
      ReportMemberInfection(scan.found, archive.shownPath, member, baseName);
  }
  ReleaseUnzipArchive();
  RemoveScratchFolder(ScratchFolder());
  if (State().flags.DragScanMode) Services().dragView->SetLabel1(DragIdleText);
  return true;
}

void RemoveArchiveScratchFolders() {
  // INFECTED is reached without following a link: should it be one, what it points at is not
  // ours to clear.
  const posix::UniqueFd quarantine = OpenQuarantineFolder();
  if (!quarantine.valid()) return;
  std::vector<std::string> leftovers;
  for (std::string& name :
       posix::FolderNames(quarantine.get()).value_or(std::vector<std::string>{}))
    if (name.starts_with(files::ArchiveScratchPrefix)) leftovers.push_back(std::move(name));
  // A link of that name goes, not what it points at. One that cannot go is no harm: every
  // extraction makes a fresh folder of its own, and the next start-up tries again.
  for (const std::string& leftover : leftovers)
    static_cast<void>(posix::RemoveTreeAt(quarantine.get(), leftover.c_str()));
}

ArchiveScanner& ZipArchiveScanner() {
  static ZipArchiveScannerSeam scanner;
  return scanner;
}

}  // namespace kestrelon
