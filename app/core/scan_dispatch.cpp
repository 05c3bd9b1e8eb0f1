#include "scan_dispatch.h"

#include <unistd.h>

#include <array>
#include <string_view>

#include "engine.h"
#include "kestrelon/kestrelon.h"
#include "program_files.h"
#include "program_state.h"
#include "quarantine.h"
#include "reports.h"
#include "scan_services.h"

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

void RemoveUnpackFile() { unlink(UnpackFilePath().c_str()); }

bool UnpackFileExists() { return access(UnpackFilePath().c_str(), F_OK) == 0; }

// A leftover from an interrupted run would make the unpacker refuse and raise a false
// "patched" warning, so it goes first.
int16_t UnpackToUnpackFile(const std::string& path) {
  RemoveUnpackFile();
  return UpxUnpack(path, UnpackFilePath());
}

// Scans and deletes the unpacked image; a missing one is clean.
int16_t ScanUnpackFile() {
  if (!UnpackFileExists()) return 0;
  const int16_t result = ScanFile(UnpackFilePath());
  RemoveUnpackFile();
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

void ReportFailedUnpack(const std::string& path) {
  auto& counters = Counters();
  ++counters.WarningCount;
  View().SetLabel(PanelLabel::Warnings, std::to_string(counters.WarningCount));
  ServePendingEvents();
  WriteHtmlReportLine(HtmlReport::Warnings, "UPX-File is patched:", path);
  LogWarningLine("WARNING: Suspicious UPX-Archiv: " + path);
  LogWarningLine("(see PACKER.TXT for details.)");
  LogPackedLine(std::string(28, '-') + " ");
  LogPackedLine("*** WARNING *** [UPX-Packed] " + path + " ---> [KES-Static-Decrunch-FAILED]");
  RemoveUnpackFile();
}

int16_t ScanUpxFile(const std::string& path) {
  Dialog().PackerText = UpxPackerText;
  if (State().settings.UpxDecode == 0) return ScanFile(path);
  CountPackedFile(UpxPackerText);
  ServePendingEvents();
  PlayPackedFileSound();
  WriteHtmlReportLine(HtmlReport::Runpack, "UPX Runtime packed:", path);
  const int16_t unpacked = UnpackToUnpackFile(path);
  View().SetLabel(PanelLabel::PackerLine, "");
  if (unpacked != 0) {
    ReportFailedUnpack(path);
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
    result = ScanFile(path);  // an archive inside an archive is scanned as a plain file
  } else {
    ShowOnly(PanelPicture::picScan, PanelPicture::picArchiv);
    state.flags.ArchiveScanActive = true;
    WriteHtmlReportLine(HtmlReport::Archpack, "ZIP Archive packed:", path);
    const bool read = Services().archive->ScanZipArchive(path);
    state.flags.ArchiveScanActive = false;
    // Four bytes that only look like an archive must not hide the rest of the file.
    if (!read) result = ScanFile(path);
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
    if (UnpackToUnpackFile(path) != 0) {
      RemoveUnpackFile();
    } else if (const int16_t inner = ScanUnpackFile(); inner != 0) {
      return inner;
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
