// The seams between the scan pipeline and whatever shows it. The pipeline writes the scan
// panel's labels, feeds its meter, plays sounds, shows message boxes and the virus dialog, lets
// the event loop run between files and hands ZIP archives to the archive scanner, all through
// the interfaces below. The tray program binds them to its widgets; tests bind recorders; a
// scan without windows keeps the do-nothing defaults.
#ifndef KESTRELON_APP_CORE_SCAN_SERVICES_H
#define KESTRELON_APP_CORE_SCAN_SERVICES_H

#include <cstdint>
#include <string>
#include <string_view>

#include "program_state.h"
#include "scan_subject.h"

namespace kestrelon {

// The scan panel's labels that the pipeline writes.
enum class PanelLabel {
  StatusLine,
  FileName,
  FileSize,
  Infections,
  Warnings,
  ScannedDrives,
  ScannedFolders,
  ScannedFiles,
  PackerLine,
  RuntimePacked,
  Archives,
  ArchiveProgress,
  TotalSize,
  AverageSpeed,
};

// Each label's control name on the panel, which is its objectName.
struct PanelLabelControl {
  PanelLabel label;
  const char* controlName;
};
inline constexpr PanelLabelControl PanelLabelControls[] = {
    {PanelLabel::StatusLine, "Label2"},      {PanelLabel::FileName, "Label6"},
    {PanelLabel::FileSize, "Label8"},        {PanelLabel::Infections, "Label10"},
    {PanelLabel::Warnings, "Label12"},       {PanelLabel::ScannedDrives, "Label19"},
    {PanelLabel::ScannedFolders, "Label20"}, {PanelLabel::ScannedFiles, "Label21"},
    {PanelLabel::PackerLine, "Label26"},     {PanelLabel::RuntimePacked, "Label30"},
    {PanelLabel::Archives, "Label31"},       {PanelLabel::ArchiveProgress, "Label34"},
    {PanelLabel::TotalSize, "labelTotal"},   {PanelLabel::AverageSpeed, "labelSpeed"},
};

// The three status pictures that share one place on the panel.
enum class PanelPicture { picScan, picRuntime, picArchiv };

// Colours are 0x00BBGGRR.
inline constexpr uint32_t MeterGreen = 0x0033CB0A;   // RGB(10, 203, 51)
inline constexpr uint32_t MeterYellow = 0x0000FFFF;  // &HFFFF
inline constexpr uint32_t MeterRed = 0x000000FF;     // RGB(255, 0, 0)

// PanelScan as the pipeline sees it. Live1 is the bar meter.
class ScanView {
 public:
  virtual ~ScanView() = default;
  virtual void SetLabel(PanelLabel label, const std::string& text) = 0;
  virtual void SetPictureVisible(PanelPicture picture, bool visible) = 0;
  virtual void SetMeterForeColor(uint32_t color) = 0;  // Live1.ForeColor
  virtual void UpdateMeter(int64_t value) = 0;         // Live1.Update
};

// frmCheck's status line, written by the archive scan in drag mode.
class DragView {
 public:
  virtual ~DragView() = default;
  virtual void SetLabel1(const std::string& text) = 0;
};

// The program's WAVE resources.
enum class WaveSoundId : int32_t {
  WaveZoomIn = 103,
  WaveScanStart = 110,
  WaveVirusFound = 111,
  WaveNoVirus = 112,
  WaveScanReady = 113,
  WaveUpdating = 114,
  WaveAssistant = 115,
  WaveSplash = 117,
  WaveVirusDialog = 200,
  WavePackedFile = 201,
};

enum class PlayMode : int32_t { Synchronous = 0, Asynchronous = 1 };

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // A synchronous play returns when the sound has ended.
  virtual void PlayWave(WaveSoundId id, PlayMode mode) = 0;
};

// OkInformation is an OK box with the information sign.
enum class MessageButtons { Ok, OkInformation, YesNoCancel };
enum class MessageAnswer { Ok, Yes, No, Cancel };

// The program's own title, used by a message box without a title of its own.
inline constexpr char DefaultMessageTitle[] = "Kestrelon";

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  virtual MessageAnswer Show(const std::string& text, const std::string& title,
                             MessageButtons buttons) = 0;
};

// frmVirus: shows State().virusDialog modally and returns when it is closed.
class VirusDialog {
 public:
  virtual ~VirusDialog() = default;
  // Returns true when the user ticked "Dont show this window again"; the caller then sets
  // SuppressVirusDialog.
  virtual bool ShowModal(const VirusDialogData& data) = 0;
};

// "Serve pending events": lets the event loop run (Stop, window moves, timers, repaints). The
// scan serves them after every file, which a pump may do on a frame clock (a repaint per file
// would cost more than the scan); before a step that blocks (a synchronous sound, a dialog,
// the end of a run) they are served at once, so that the windows show where the scan stands.
class EventPump {
 public:
  virtual ~EventPump() = default;
  virtual void ServePendingEvents() = 0;
  virtual void ServePendingEventsNow() = 0;
};

// The member-by-member scan of a ZIP archive. Called with ArchiveScanActive set; reports its
// findings itself. False when the archive's directory cannot be read: then nothing in it was
// scanned, and the file is scanned as a plain one.
class ArchiveScanner {
 public:
  virtual ~ArchiveScanner() = default;
  virtual bool ScanZipArchive(const ScanSubject& archive) = 0;
};

// Ends the program at once, from wherever it stands (the tray's exit, a run-time error): no
// window's closing steps, no end of a scan in progress. The tray program's own releases the
// single-instance lock first; tests record the call, and the code after it then goes on.
class ProgramEnd {
 public:
  virtual ~ProgramEnd() = default;
  virtual void EndProgram(int exitCode) = 0;
};

// The services in use. Every pointer is always valid: unset ones are stand-ins (the stand-in
// message box answers Ok, the stand-in dialog never suppresses, the stand-in archive scanner
// finds no members, the stand-in program end ends the process).
struct ScanServices {
  ScanView* view;
  DragView* dragView;
  SoundPlayer* sound;
  MessageBoxes* messages;
  VirusDialog* virusDialog;
  EventPump* events;
  ArchiveScanner* archive;
  ProgramEnd* end;
};

ScanServices& Services();

// Puts the do-nothing stand-ins back in every slot.
void ResetServices();

// Shorthands for the calls the pipeline makes most.
void ServePendingEvents();
void ServePendingEventsNow();
void ShowMessage(const std::string& text, const std::string& title = DefaultMessageTitle);

// Shows a finding in the virus dialog, its texts escaped for display, unless
// SuppressVirusDialog is set (which it sets when the user asks for no more dialogs); the packer
// line shown with it is cleared afterwards.
void ShowFinding(const std::string& virusName, const std::string& fileName,
                 const std::string& folder, const std::string& sizeText);

}  // namespace kestrelon

#endif
