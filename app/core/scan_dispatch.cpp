#include "scan_dispatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "Engine/include/kestrelon/kestrelon.h"
#include "engine.h"
#include "platform/program_files.h"
#include "program_state.h"
#include "quarantine.h"
#include "reports.h"
#include "scan_services.h"
#include "unzip_callbacks.h"

namespace kestrelon {
namespace {

constexpr char UpxPackerText[] = "UPX Runtime Packer";

struct RuntimePacker {
  const char* packerText;
  const char* runpackLabel;
  const char* secondPassLine;
};

// FileKind 3 to 6: named and counted, scanned unchanged.
constexpr std::array<RuntimePacker, 4> RuntimePackers = {{
    {"PECompact Runtime Packer", "PECompact Runtime packed:", "2nd PEC Scan Progress"},
    {"PCShrink Runtime Packer", "PEShrink Runtime packed:", "2nd PCS Scan Progress"},
    {"BitArts Runtime Packer", "BitArts Runtime packed:", "2nd BitArts Scan Progress"},
    {"Shrinker Runtime Packer", "Shrinker Runtime packed:", "2nd Shrinker Scan Progress"},
}};

const RuntimePacker* RuntimePackerOf(int16_t kind) {
  if (kind < FileKindPeCompact || kind > FileKindShrinker) return nullptr;
  return &RuntimePackers[static_cast<std::size_t>(kind - FileKindPeCompact)];
}

ScanView& View() { return *Services().view; }
VirusDialogData& Dialog() { return State().virusDialog; }
ScanCounters& Counters() { return State().counters; }

void ShowOnly(PanelPicture hide, PanelPicture show) {
  View().SetPictureVisible(hide, false);
  View().SetPictureVisible(show, true);
}

void PlayPackedFileSound() {
  Services().sound->PlayWave(WaveSoundId::WavePackedFile, PlayMode::Synchronous);
}

void RemoveUnpackFile(int quarantine) { ::unlinkat(quarantine, files::UnpackFile, 0); }

// What became of an unpacking: done, failed on the file (it is no sound packed file), or not
// possible for a reason that is not the file's (INFECTED no real folder, a full disk).
enum class Unpacking { Done, FileFailed, NotPossible };

struct UnpackOutcome {
  Unpacking how = Unpacking::FileFailed;
  std::string whyNot;  // for NotPossible
};

// Unpacks into INFECTED only when it is the real folder it must be. A leftover unpack file from
// an interrupted run would make the unpacker refuse and raise a false "patched" warning, so it
// goes first.
UnpackOutcome UnpackToUnpackFile(const std::string& path) {
  const posix::UniqueFd quarantine = OpenQuarantineFolder();
  if (!quarantine.valid())
    return {Unpacking::NotPossible, "not unpacked, " + QuarantineFolderProblem(errno)};
  RemoveUnpackFile(quarantine.get());
  int outputError = 0;  // set when the library said its output could not be written
  const int16_t result = UpxUnpack(path, UnpackFilePath(), &outputError);
  if (result == KestrelonUnpackOk) return {Unpacking::Done, ""};
  RemoveUnpackFile(quarantine.get());
  if (outputError == 0) return {Unpacking::FileFailed, ""};
  return {Unpacking::NotPossible, std::string("the unpacked file could not be written into ") +
                                      files::QuarantineFolder + ": " + std::strerror(outputError)};
}

// Scans and deletes the unpacked image; a missing one is clean.
int16_t ScanUnpackFile() {
  const posix::UniqueFd quarantine = OpenQuarantineFolder();
  struct stat info {};
  if (!quarantine.valid() ||
      ::fstatat(quarantine.get(), files::UnpackFile, &info, AT_SYMLINK_NOFOLLOW) != 0)
    return 0;
  const int16_t result = ScanFile(UnpackFilePath());
  RemoveUnpackFile(quarantine.get());
  return result;
}

int16_t ScanPlainFile(const std::string& path) { return ScanFile(path); }

// The packed file itself, scanned unchanged, with its second-pass line showing.
int16_t SecondPass(const std::string& path, const char* line) {
  View().SetLabel(PanelLabel::PackerLine, line);
  ServePendingEvents();
  const int16_t result = ScanFile(path);
  View().SetLabel(PanelLabel::PackerLine, "");
  ShowOnly(PanelPicture::picRuntime, PanelPicture::picScan);
  return result;
}

// Counts a runtime-packed file and switches the panel to the runtime picture.
void CountPackedFile(const char* packerText) {
  auto& counters = Counters();
  ++counters.PackedCount;
  View().SetLabel(PanelLabel::PackerLine, packerText);
  View().SetLabel(PanelLabel::RuntimePacked, std::to_string(counters.PackedCount));
  ShowOnly(PanelPicture::picScan, PanelPicture::picRuntime);
}

void CountWarning() {
  auto& counters = Counters();
  ++counters.WarningCount;
  View().SetLabel(PanelLabel::Warnings, std::to_string(counters.WarningCount));
  ServePendingEvents();
}

void LogFailedUnpack(const std::string& path, const std::string& after) {
  LogPackedLine(std::string(28, '-') + " ");
  LogPackedLine("*** WARNING *** [UPX-Packed] " + path + " ---> [KES-Static-Decrunch-FAILED]" +
                after);
}

void ReportFailedUnpack(const std::string& path) {
  CountWarning();
  WriteHtmlReportLine(HtmlReport::Warnings, "UPX-File is patched:", path);
  LogWarningLine("WARNING: Suspicious UPX-Archiv: " + path);
  LogWarningLine("(see PACKER.TXT for details.)");
  LogFailedUnpack(path, "");
}

// Not the file's fault: it is no suspicious one, and the warning says why it was not unpacked.
void ReportUnpackNotPossible(const std::string& path, const std::string& why) {
  CountWarning();
  const std::string reason = "(" + why + ")";
  WriteHtmlReportLine(HtmlReport::Warnings, UnpackNotPossibleLabel, path + " " + reason);
  LogWarningLine(std::string("WARNING: ") + UnpackNotPossibleLabel + " " + path);
  LogWarningLine(reason);
  LogFailedUnpack(path, " " + reason);
}

// A file that begins like an archive but whose directory cannot be read: its bytes are scanned
// as a plain file's, but what it may hold packed is not, and the warning says so.
void ReportUnreadableArchive(const std::string& path) {
  CountWarning();
  WriteHtmlReportLine(HtmlReport::Warnings, UnreadableArchiveLabel,
                      path + " " + UnreadableArchiveText);
  LogWarningLine(std::string("WARNING: ") + UnreadableArchiveLabel + " " + path + " " +
                 UnreadableArchiveText);
}

int16_t ScanUpxFile(const std::string& path) {
  Dialog().PackerText = UpxPackerText;
  if (State().settings.UpxDecode == 0) return ScanFile(path);
  CountPackedFile(UpxPackerText);
  ServePendingEvents();
  PlayPackedFileSound();
  WriteHtmlReportLine(HtmlReport::Runpack, "UPX Runtime packed:", path);
  const UnpackOutcome unpacked = UnpackToUnpackFile(path);
  View().SetLabel(PanelLabel::PackerLine, "");
  if (unpacked.how == Unpacking::FileFailed) {
    ReportFailedUnpack(path);
  } else if (unpacked.how == Unpacking::NotPossible) {
    ReportUnpackNotPossible(path, unpacked.whyNot);
  } else {
    LogPackedLine("[UPX-Packed] " + path + " ---> [KES-Static-Decrunch-OK]");
    if (const int16_t inner = ScanUnpackFile(); inner != 0) {
      ShowOnly(PanelPicture::picRuntime, PanelPicture::picScan);
      return inner;
    }
  }
  return SecondPass(path, "2nd UPX Scan Progress");
}

int16_t ScanZipFile(const std::string& path) {
  auto& state = State();
  if (state.settings.UseUnarchiver == 0) return 0;
  ++state.counters.ArchiveCount;
  View().SetLabel(PanelLabel::PackerLine, "ZIP Archiv Packer");
  View().SetLabel(PanelLabel::Archives, std::to_string(state.counters.ArchiveCount));
  View().SetLabel(PanelLabel::ArchiveProgress, "=== INITIALIZING ===");
  ServePendingEvents();
  int16_t result = 0;
  if (state.flags.ArchiveScanActive) {
    // An archive inside an archive is scanned as a plain file, and says that it was not opened.
    ReportNestedArchive(path);
    result = ScanFile(path);
  } else {
    ShowOnly(PanelPicture::picScan, PanelPicture::picArchiv);
    state.flags.ArchiveScanActive = true;
    WriteHtmlReportLine(HtmlReport::Archpack, "ZIP Archive packed:", path);
    const bool read = Services().archive->ScanZipArchive(path);
    state.flags.ArchiveScanActive = false;
    // Four bytes that only look like an archive must not hide the rest of the file.
    if (!read) {
      ReportUnreadableArchive(path);
      result = ScanFile(path);
    }
    View().SetLabel(PanelLabel::ArchiveProgress, "");
    ShowOnly(PanelPicture::picArchiv, PanelPicture::picScan);
  }
  View().SetLabel(PanelLabel::PackerLine, "");
  View().SetLabel(PanelLabel::ArchiveProgress, "");
  return result;
}

int16_t ScanRuntimePackedFile(const std::string& path, const RuntimePacker& packer) {
  Dialog().PackerText = packer.packerText;
  CountPackedFile(packer.packerText);
  PlayPackedFileSound();
  ServePendingEvents();
  WriteHtmlReportLine(HtmlReport::Runpack, packer.runpackLabel, path);
  return SecondPass(path, packer.secondPassLine);
}

int16_t DragScanUpxFile(const std::string& path) {
  Dialog().PackerText = UpxPackerText;
  if (State().settings.UpxDecode != 0) {
    PlayPackedFileSound();
    ServePendingEvents();
    // Whatever kept it from being unpacked, the packed file itself is scanned below.
    if (UnpackToUnpackFile(path).how == Unpacking::Done) {
      if (const int16_t inner = ScanUnpackFile(); inner != 0) return inner;
    }
    ServePendingEvents();
  }
  return ScanFile(path);
}

int16_t DragScanZipFile(const std::string& path) {
  auto& flags = State().flags;
  ServePendingEvents();
  if (flags.ArchiveScanActive) return ScanFile(path);
  flags.ArchiveScanActive = true;
  const bool read = Services().archive->ScanZipArchive(path);
  flags.ArchiveScanActive = false;
  return read ? 0 : ScanFile(path);
}

int16_t DragScanPackedFile(const std::string& path, const RuntimePacker& packer) {
  Dialog().PackerText = packer.packerText;
  PlayPackedFileSound();
  ServePendingEvents();
  return ScanFile(path);
}

struct Branches {
  int16_t (*plain)(const std::string&);
  int16_t (*upx)(const std::string&);
  int16_t (*zip)(const std::string&);
  int16_t (*packed)(const std::string&, const RuntimePacker&);
};

int16_t Dispatch(const std::string& path, const Branches& branches) {
  Dialog().PackerText.clear();
  const int16_t kind = FileType(path);
  if (kind == FileKindUnknown) return branches.plain(path);
  if (kind == FileKindUpx) return branches.upx(path);
  if (kind == FileKindZip) return branches.zip(path);
  if (const RuntimePacker* packer = RuntimePackerOf(kind)) return branches.packed(path, *packer);
  ShowMessage(CaseFileTypeErrorMessage);
  return 0;
}

}  // namespace

std::string UnpackFilePath() { return QuarantineFolderPath() + files::UnpackFile; }

int16_t ScanFileByType(const std::string& folder, const std::string& name) {
  static constexpr Branches folderBranches{ScanPlainFile, ScanUpxFile, ScanZipFile,
                                           ScanRuntimePackedFile};
  return Dispatch(folder + name, folderBranches);
}

int16_t DragScanFile(const std::string& path) {
  static constexpr Branches dragBranches{ScanPlainFile, DragScanUpxFile, DragScanZipFile,
                                         DragScanPackedFile};
  return Dispatch(path, dragBranches);
}

}  // namespace kestrelon
