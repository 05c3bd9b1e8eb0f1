// Fixtures for the scan-core tests: a scratch program folder with a chosen engine library, and
// recorders for every seam.
#ifndef KESTRELON_TESTS_APP_SCAN_TEST_SUPPORT_H
#define KESTRELON_TESTS_APP_SCAN_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/core/quarantine.h"
#include "app/core/scan_services.h"
#include "platform/posix_file.h"
#include "tests/support/file_size_limit.h"

namespace kestrelon::testing {

// Every seam call, as text, in order ("Label6=a.exe", "show picRuntime", "meter 100",
// "color 65535", "sound 201/0", "events", "events now", "dialog Fake.Virus.1",
// "archive /x.zip", "end 1", ...).
class Recorder final : public ScanView,
                       public DragView,
                       public SoundPlayer,
                       public MessageBoxes,
                       public VirusDialog,
                       public EventPump,
                       public ArchiveScanner,
                       public ProgramEnd {
 public:
  void SetLabel(PanelLabel label, const std::string& text) override;
  void SetPictureVisible(PanelPicture picture, bool visible) override;
  void SetMeterForeColor(uint32_t color) override;
  void UpdateMeter(int64_t value) override;
  void SetLabel1(const std::string& text) override;
  void PlayWave(WaveSoundId id, PlayMode mode) override;
  MessageAnswer Show(const std::string& text, const std::string& title,
                     MessageButtons buttons) override;
  bool ShowModal(const VirusDialogData& data) override;
  void ServePendingEvents() override;
  void ServePendingEventsNow() override;  // records "events now"
  bool ScanZipArchive(const ScanSubject& archive) override;
  void EndProgram(int exitCode) override;  // records "end N"

  // Plugs this recorder into every seam.
  void Install();

  std::vector<std::string> calls;
  std::map<PanelLabel, std::string> labels;
  std::vector<std::string> messages;  // "title|text"
  std::vector<VirusDialogData> dialogs;
  std::vector<std::string> archives;
  bool dontShowAgain = false;  // the dialog's check box
  int eventsServed = 0;
  // Run at every "serve pending events", e.g. to press Stop.
  std::function<void()> onEvents;
  // Run while the virus dialog is up, e.g. to save over the file it names.
  std::function<void()> onDialog;
  // Run by ScanZipArchive, e.g. to scan a member; its answer is the archive scan's (without
  // one, the archive was read).
  std::function<bool(const ScanSubject&)> onArchive;

  std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
};

// A file opened as the walk opens one (through its folder's descriptor, no link followed), for
// the steps that take a file in hand: the scan subject it is, and the infected file quarantine
// takes. Not open when the file cannot be opened (a missing file).
class OpenedFile {
 public:
  explicit OpenedFile(const std::string& path);
  bool IsOpen() const { return file_.valid(); }
  int fd() const { return file_.get(); }
  ScanSubject Subject() const { return {file_.get(), path_}; }
  InfectedFile Infected() const { return {file_.get(), folder_.get(), name_, path_, stamp_}; }

 private:
  std::string path_;
  std::string name_;
  posix::UniqueFd folder_;
  posix::UniqueFd file_;
  posix::FileStamp stamp_;
};

// The scratch program folder of this test process, with INFECTED and REPORTS, a pattern file
// with the right signature, and libkestrelon.so linked to the given library. Made once per
// process (the engine is bound once); later calls only empty INFECTED and REPORTS. An empty
// library name leaves the library out.
const std::string& UseScratchProgramFolder(const std::string& engineLibrary);

// Empties a folder (made if missing).
void ResetFolder(const std::string& folder);

// Writes a file (folders made as needed).
void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// A file of exactly `size` bytes without writing them (a hole).
void MakeSizedFile(const std::string& path, uint64_t size);

// The fake engine's call log (through the loaded library), and its clearing.
std::string FakeEngineLog();
void ClearFakeEngineLog();

// Resets the process-wide state to a fresh start-up: defaults, the default patterns, the
// flags cleared, counters zero.
void ResetProgramState();

// A fresh, empty folder for this test under the scratch area.
std::string FreshTestFolder(const std::string& name);

}  // namespace kestrelon::testing

#endif
