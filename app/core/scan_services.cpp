#include "scan_services.h"

#include <cstdio>
#include <cstdlib>

#include "display_text.h"

namespace kestrelon {
namespace {

class SilentView final : public ScanView {
 public:
  void SetLabel(PanelLabel, const std::string&) override {}
  void SetPictureVisible(PanelPicture, bool) override {}
  void SetMeterForeColor(uint32_t) override {}
  void UpdateMeter(int64_t) override {}
};

class SilentDragView final : public DragView {
 public:
  void SetLabel1(const std::string&) override {}
};

class SilentSound final : public SoundPlayer {
 public:
  void PlayWave(WaveSoundId, PlayMode) override {}
};

class SilentMessages final : public MessageBoxes {
 public:
  MessageAnswer Show(const std::string&, const std::string&, MessageButtons) override {
    return MessageAnswer::Ok;
  }
};

class SilentVirusDialog final : public VirusDialog {
 public:
  bool ShowModal(const VirusDialogData&) override { return false; }
};

class SilentEvents final : public EventPump {
 public:
  void ServePendingEvents() override {}
  void ServePendingEventsNow() override {}
};

class NoArchiveScanner final : public ArchiveScanner {
 public:
  // Giving true makes the dispatch treat the archive as read, so it neither warns that the archive
  // is unreadable nor scans it again as a plain file.
  bool ScanZipArchive(const ScanSubject&) override { return true; }
};

class ProcessEnd final : public ProgramEnd {
 public:
  void EndProgram(int exitCode) override {
    // Flushes every output stream first, because _Exit neither flushes streams nor runs atexit
    // handlers.
    std::fflush(nullptr);
    std::_Exit(exitCode);
  }
};

// Function statics: every call hands out the same objects, so the pointers stay valid for the
// whole program.
ScanServices StandIns() {
  static SilentView view;
  static SilentDragView dragView;
  static SilentSound sound;
  static SilentMessages messages;
  static SilentVirusDialog dialog;
  static SilentEvents events;
  static NoArchiveScanner archive;
  static ProcessEnd end;
  return {&view, &dragView, &sound, &messages, &dialog, &events, &archive, &end};
}

}  // namespace

ScanServices& Services() {
  static ScanServices services = StandIns();
  return services;
}

void ResetServices() { Services() = StandIns(); }

void ServePendingEvents() { Services().events->ServePendingEvents(); }

void ServePendingEventsNow() { Services().events->ServePendingEventsNow(); }

void ShowMessage(const std::string& text, const std::string& title) {
  Services().messages->Show(text, title, MessageButtons::Ok);
}

void ShowFinding(const std::string& virusName, const std::string& fileName,
                 const std::string& folder, const std::string& sizeText) {
  auto& state = State();
  VirusDialogData& dialog = state.virusDialog;
  dialog.FoundVirusName = DisplayText(virusName);
  dialog.FoundFileName = DisplayText(fileName);
  dialog.FoundFolder = DisplayText(folder);
  dialog.FoundSizeText = sizeText;
  // A true answer sets SuppressVirusDialog, and later findings skip the dialog while that flag
  // stays set.
  if (!state.flags.SuppressVirusDialog && Services().virusDialog->ShowModal(dialog))
    state.flags.SuppressVirusDialog = true;
  // Cleared so that the next finding's dialog does not show this file's packer.
  dialog.PackerText.clear();
}

}  // namespace kestrelon
