#include "scan_dispatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/include/kestrelon/kestrelon.h"
#include "engine.h"
#include "platform/posix_file.h"
#include "platform/program_files.h"
#include "platform/scoped_value.h"
#include "program_state.h"
#include "quarantine.h"
#include "reports.h"
#include "scan_services.h"
#include "scan_warnings.h"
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

// The scan of an unpacked image: its VirusNumber, and why it was not scanned (empty when it
// was). An image the unpacker said it made but that cannot be opened or read is not clean.
struct ImageScan {
  int16_t found = 0;
  std::string whyNot;
};

// INFECTED, opened as the real folder it must be and held open from an unpacking to the scan
// and removal of its image: the image is written, read and removed in that one folder, whatever
// is put in its place meanwhile.
class UnpackFolder {
 public:
  UnpackFolder() : quarantine_(OpenQuarantineFolder()), openError_(errno) {}

  // Unpacks the file into UNPACK.$$$. A leftover unpack file from an interrupted run would make
  // the unpacker refuse and raise a false "patched" warning, so it goes first.
  UnpackOutcome Unpack(int fd) {
    if (!quarantine_.valid())
      return {Unpacking::NotPossible, "not unpacked, " + QuarantineFolderProblem(openError_)};
    RemoveUnpackFile(quarantine_.get());
    int outputError = 0;  // set when the library said its output could not be written
    const int16_t result = UpxUnpack(fd, quarantine_.get(), files::UnpackFile, &outputError);
    if (result == KestrelonUnpackOk) return {Unpacking::Done, ""};
    RemoveUnpackFile(quarantine_.get());
    if (outputError == 0) return {Unpacking::FileFailed, ""};
    return {Unpacking::NotPossible, std::string("the unpacked file could not be written into ") +
                                        files::QuarantineFolder + ": " +
                                        std::strerror(outputError)};
  }

  // Scans and deletes the unpacked image. Its reads are watched on their own: an image the
  // engine could not read says nothing of the packed file's own bytes.
  ImageScan ScanImage() {
    const posix::UniqueFd image =
        posix::OpenRegularFileAt(quarantine_.get(), files::UnpackFile, posix::Links::NoFollow);
    if (!image.valid()) {
      const int error = errno;
      RemoveUnpackFile(quarantine_.get());
      return {0, std::string("the unpacked file could not be opened: ") + std::strerror(error)};
    }
    const FileReadWatch watch;
    const int16_t found = ScanFile(image.get());
    RemoveUnpackFile(quarantine_.get());
    if (found == 0 && watch.NotRead() != 0)
      return {
          0, std::string("the unpacked file could not be read: ") + std::strerror(watch.NotRead())};
    return {found, ""};
  }

 private:
  posix::UniqueFd quarantine_;
  int openError_;
};

int16_t ScanPlainFile(const ScanSubject& file) { return ScanFile(file.fd); }

// The packed file itself, scanned unchanged, with its second-pass line showing.
int16_t SecondPass(const ScanSubject& file, const char* line) {
  View().SetLabel(PanelLabel::PackerLine, line);
  ServePendingEvents();
  const int16_t result = ScanFile(file.fd);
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

void LogFailedUnpack(const std::string& path, const std::string& after) {
  LogPackedLine(std::string(28, '-') + " ");
  LogPackedLine("*** WARNING *** [UPX-Packed] " + path + " ---> [KES-Static-Decrunch-FAILED]" +
                after);
}

// A warning of the dispatch, shown on the panel before the file's scan goes on.
void ReportDispatchWarning(const std::string& label, const std::string& htmlText,
                           const std::vector<std::string>& logLines) {
  ReportWarning(label, htmlText, logLines);
  ServePendingEvents();
}

void ReportFailedUnpack(const std::string& path) {
  ReportDispatchWarning(
      "UPX-File is patched:", path,
      {"WARNING: Suspicious UPX-Archiv: " + path, "(see PACKER.TXT for details.)"});
  LogFailedUnpack(path, "");
}

// Not the file's fault: it is no suspicious one, and the warning says why it was not unpacked.
void ReportUnpackNotPossible(const std::string& path, const std::string& why) {
  const std::string reason = "(" + why + ")";
  ReportDispatchWarning(UnpackNotPossibleLabel, path + " " + reason,
                        {std::string("WARNING: ") + UnpackNotPossibleLabel + " " + path, reason});
  LogFailedUnpack(path, " " + reason);
}

// A file that begins like an archive but whose directory cannot be read: its bytes are scanned
// as a plain file's, but what it may hold packed is not, and the warning says so.
void ReportUnreadableArchive(const std::string& path) {
  const std::string text = path + " " + UnreadableArchiveText;
  ReportDispatchWarning(UnreadableArchiveLabel, text,
                        {std::string("WARNING: ") + UnreadableArchiveLabel + " " + text});
}

int16_t ScanUpxFile(const ScanSubject& file) {
  const std::string& path = file.shownPath;
  Dialog().PackerText = UpxPackerText;
  if (State().settings.UpxDecode == 0) return ScanFile(file.fd);
  CountPackedFile(UpxPackerText);
  ServePendingEvents();
  PlayPackedFileSound();
  WriteHtmlReportLine(HtmlReport::Runpack, "UPX Runtime packed:", path);
  UnpackFolder unpackFolder;
  const UnpackOutcome unpacked = unpackFolder.Unpack(file.fd);
  View().SetLabel(PanelLabel::PackerLine, "");
  if (unpacked.how == Unpacking::FileFailed) {
    ReportFailedUnpack(path);
  } else if (unpacked.how == Unpacking::NotPossible) {
    ReportUnpackNotPossible(path, unpacked.whyNot);
  } else if (const ImageScan image = unpackFolder.ScanImage(); !image.whyNot.empty()) {
    ReportUnpackNotPossible(path, image.whyNot);
  } else {
    LogPackedLine("[UPX-Packed] " + path + " ---> [KES-Static-Decrunch-OK]");
    if (image.found != 0) {
      ShowOnly(PanelPicture::picRuntime, PanelPicture::picScan);
      return image.found;
    }
  }
  return SecondPass(file, "2nd UPX Scan Progress");
}

int16_t ScanZipFile(const ScanSubject& file) {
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
    ReportNestedArchive(file.shownPath);
    result = ScanFile(file.fd);
  } else {
    ShowOnly(PanelPicture::picScan, PanelPicture::picArchiv);
    WriteHtmlReportLine(HtmlReport::Archpack, "ZIP Archive packed:", file.shownPath);
    bool read = false;
    {
      const ScopedValue archiveScan(state.flags.ArchiveScanActive, true);
      read = Services().archive->ScanZipArchive(file);
    }
    // Four bytes that only look like an archive must not hide the rest of the file.
    if (!read) {
      ReportUnreadableArchive(file.shownPath);
      result = ScanFile(file.fd);
    }
    View().SetLabel(PanelLabel::ArchiveProgress, "");
    ShowOnly(PanelPicture::picArchiv, PanelPicture::picScan);
  }
  View().SetLabel(PanelLabel::PackerLine, "");
  View().SetLabel(PanelLabel::ArchiveProgress, "");
  return result;
}

int16_t ScanRuntimePackedFile(const ScanSubject& file, const RuntimePacker& packer) {
  Dialog().PackerText = packer.packerText;
  CountPackedFile(packer.packerText);
  PlayPackedFileSound();
  ServePendingEvents();
  WriteHtmlReportLine(HtmlReport::Runpack, packer.runpackLabel, file.shownPath);
  return SecondPass(file, packer.secondPassLine);
}

int16_t DragScanUpxFile(const ScanSubject& file) {
  Dialog().PackerText = UpxPackerText;
  if (State().settings.UpxDecode != 0) {
    PlayPackedFileSound();
    ServePendingEvents();
    // Whatever kept it from being unpacked, the packed file itself is scanned below.
    UnpackFolder unpackFolder;
    if (unpackFolder.Unpack(file.fd).how == Unpacking::Done) {
      if (const int16_t inner = unpackFolder.ScanImage().found; inner != 0) return inner;
    }
    ServePendingEvents();
  }
  return ScanFile(file.fd);
}

int16_t DragScanZipFile(const ScanSubject& file) {
  auto& flags = State().flags;
  ServePendingEvents();
  if (flags.ArchiveScanActive) return ScanFile(file.fd);
  bool read = false;
  {
    const ScopedValue archiveScan(flags.ArchiveScanActive, true);
    read = Services().archive->ScanZipArchive(file);
  }
  return read ? 0 : ScanFile(file.fd);
}

int16_t DragScanPackedFile(const ScanSubject& file, const RuntimePacker& packer) {
  Dialog().PackerText = packer.packerText;
  PlayPackedFileSound();
  ServePendingEvents();
  return ScanFile(file.fd);
}

struct Branches {
  int16_t (*plain)(const ScanSubject&);
  int16_t (*upx)(const ScanSubject&);
  int16_t (*zip)(const ScanSubject&);
  int16_t (*packed)(const ScanSubject&, const RuntimePacker&);
};

// Why a dropped path could not be opened as a file to scan.
std::string DropNotOpenedReason(const std::string& path, int error) {
  struct stat st {};
  if (error == EINVAL && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return DroppedFolderText;
  if (error == EINVAL) return "(not a regular file)";
  return "(cannot be opened: " + std::string(std::strerror(error)) + ")";
}

int16_t Dispatch(const ScanSubject& file, const Branches& branches) {
  Dialog().PackerText.clear();
  const int16_t kind = FileType(file.fd);
  if (kind == FileKindUnknown) return branches.plain(file);
  if (kind == FileKindUpx) return branches.upx(file);
  if (kind == FileKindZip) return branches.zip(file);
  if (const RuntimePacker* packer = RuntimePackerOf(kind)) return branches.packed(file, *packer);
  ShowMessage(CaseFileTypeErrorMessage);
  return 0;
}

}  // namespace

int16_t ScanFileByType(const ScanSubject& file) {
  static constexpr Branches folderBranches{ScanPlainFile, ScanUpxFile, ScanZipFile,
                                           ScanRuntimePackedFile};
  return Dispatch(file, folderBranches);
}

int16_t DragScanFile(const ScanSubject& file) {
  static constexpr Branches dragBranches{ScanPlainFile, DragScanUpxFile, DragScanZipFile,
                                         DragScanPackedFile};
  return Dispatch(file, dragBranches);
}

int16_t DragScanFile(const std::string& path) {
  // What the user dropped is what is scanned: a link dropped is its target, as the file manager
  // shows it.
  const posix::UniqueFd file = posix::OpenRegularFile(path.c_str(), posix::Links::Follow);
  if (!file.valid()) {
    ReportFileNotScanned(path, DropNotOpenedReason(path, errno));
    return 0;
  }
  const FileReadWatch watch;
  const int16_t found = DragScanFile(ScanSubject{file.get(), path});
  if (found == 0 && watch.NotRead() != 0)
    ReportFileNotScanned(path, CouldNotBeReadText(watch.NotRead()));
  return found;
}

}  // namespace kestrelon
