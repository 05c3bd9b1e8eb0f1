/*
 * Implements the scan-test helpers. A Recorder turns every seam call into one text line in
 * `calls`, also keeps the last label texts, messages, dialogs and archive paths, and runs the
 * optional hooks. A scratch area per process is removed at exit, and a program folder is made once
 * per process and refreshed for each test. OpenedFile opens a file through its folder's
 * descriptor, as the walk does. The fake engine's log is reached by finding the already loaded
 * engine library with `dlopen(RTLD_NOLOAD)` and calling its exported functions. ResetProgramState
 * and FreshTestFolder give each test a fresh start.
 */
#include "scan_test_support.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/core/file_bytes.h"
#include "app/core/file_types.h"
#include "app/core/program_state.h"
#include "app/core/settings_store.h"
#include "platform/posix_tree.h"
#include "platform/program_files.h"
#include "platform/program_folder.h"

namespace kestrelon::testing {
namespace fs = std::filesystem;
namespace {

// These control names make up the recorded call lines; for example RuntimePacked gives "Label30"
// and ArchiveProgress gives "Label34", as the dispatch tests expect. A value outside the switch
// gives "?".
const char* LabelName(PanelLabel label) {
  switch (label) {
    case PanelLabel::StatusLine: return "Label2";
    case PanelLabel::FileName: return "Label6";
    case PanelLabel::FileSize: return "Label8";
    case PanelLabel::Infections: return "Label10";
    case PanelLabel::Warnings: return "Label12";
    case PanelLabel::ScannedDrives: return "Label19";
    case PanelLabel::ScannedFolders: return "Label20";
    case PanelLabel::ScannedFiles: return "Label21";
    case PanelLabel::PackerLine: return "Label26";
    case PanelLabel::RuntimePacked: return "Label30";
    case PanelLabel::Archives: return "Label31";
    case PanelLabel::ArchiveProgress: return "Label34";
    case PanelLabel::TotalSize: return "labelTotal";
    case PanelLabel::AverageSpeed: return "labelSpeed";
  }
  return "?";
}

const char* PictureName(PanelPicture picture) {
  switch (picture) {
    case PanelPicture::picScan: return "picScan";
    case PanelPicture::picRuntime: return "picRuntime";
    case PanelPicture::picArchiv: return "picArchiv";
  }
  return "?";
}

// Declared ahead because ProcessScratch registers it with atexit, and its body in turn calls
// ProcessScratch.
void RemoveProcessScratch();

// This process's scratch area, removed again when the process ends.
const std::string& ProcessScratch() {
  // The process id in the name keeps test processes that run side by side apart.
  static const std::string scratch =
      std::string(KESTRELON_TEST_TMP) + "/app-" + std::to_string(getpid());
  // Registered once the text exists, so that the clean-up runs before the text is destroyed.
  [[maybe_unused]] static const bool removedAtExit = std::atexit(RemoveProcessScratch) == 0;
  return scratch;
}

// Trees deeper than PATH_MAX too, which std::filesystem cannot remove.
void RemoveTree(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Trailing slashes are trimmed first, but a lone "/" is kept. The removal's result is ignored.
  static_cast<void>(posix::RemoveTreeAt(AT_FDCWD, folder.c_str()));
}

void RemoveProcessScratch() { RemoveTree(ProcessScratch()); }

}  // namespace

// The text is kept twice: the last one per label in `labels`, and the order of all label changes
// in `calls`.
void Recorder::SetLabel(PanelLabel label, const std::string& text) {
  labels[label] = text;
  calls.push_back(std::string(LabelName(label)) + "=" + text);
}
void Recorder::SetPictureVisible(PanelPicture picture, bool visible) {
  calls.push_back(std::string(visible ? "show " : "hide ") + PictureName(picture));
}
void Recorder::SetMeterForeColor(uint32_t color) {
  calls.push_back("color " + std::to_string(color));
}
void Recorder::UpdateMeter(int64_t value) { calls.push_back("meter " + std::to_string(value)); }
void Recorder::SetLabel1(const std::string& text) { calls.push_back("Label1=" + text); }
void Recorder::PlayWave(WaveSoundId id, PlayMode mode) {
  calls.push_back("sound " + std::to_string(static_cast<int>(id)) + "/" +
                  std::to_string(static_cast<int>(mode)));
}
// Always answers Ok. `messages` gets "title|text", while `calls` holds only the text.
MessageAnswer Recorder::Show(const std::string& text, const std::string& title, MessageButtons) {
  messages.push_back(title + "|" + text);
  calls.push_back("message " + text);
  return MessageAnswer::Ok;
}
// onDialog runs while the dialog counts as open, and the returned value stands for the dialog's
// check box.
bool Recorder::ShowModal(const VirusDialogData& data) {
  dialogs.push_back(data);
  calls.push_back("dialog " + data.FoundVirusName);
  if (onDialog) onDialog();
  return dontShowAgain;
}
void Recorder::ServePendingEvents() {
  ++eventsServed;
  calls.push_back("events");
  if (onEvents) onEvents();
}
void Recorder::ServePendingEventsNow() {
  ++eventsServed;
  calls.push_back("events now");
  if (onEvents) onEvents();
}
// The result is onArchive's answer, or true without a hook. An exception thrown by the hook passes
// straight out to the scan code, which the archive-flag test relies on.
bool Recorder::ScanZipArchive(const ScanSubject& archive) {
  archives.push_back(archive.shownPath);
  calls.push_back("archive " + archive.shownPath);
  return onArchive ? onArchive(archive) : true;
}

void Recorder::EndProgram(int exitCode) { calls.push_back("end " + std::to_string(exitCode)); }

void Recorder::Install() {
  // The one recorder fills all eight seams.
  Services() = ScanServices{this, this, this, this, this, this, this, this};
}

std::vector<std::string> Recorder::CallsStartingWith(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const auto& call : calls)
    if (call.rfind(prefix, 0) == 0) found.push_back(call);
  return found;
}

void ResetFolder(const std::string& folder) {
  RemoveTree(folder);
  fs::create_directories(folder);
}

const std::string& UseScratchProgramFolder(const std::string& engineLibrary) {
  // The lambda runs only on the process's first call; later calls ignore `engineLibrary` and
  // return the folder made then.
  static const std::string folder = [&] {
    // A folder of its own holds the program folder, so that a test walking the program
    // folder's parent meets no tree another test left.
    const std::string program = ProcessScratch() + "/installed/program/";
    ResetFolder(program);
    // The library is reached through a link named files::EngineLibrary inside the program folder;
    // an empty name makes no link.
    if (!engineLibrary.empty()) fs::create_symlink(engineLibrary, program + files::EngineLibrary);
    OverrideProgramFolder(program);
    return program;
  }();
  // Every test starts from a sound pattern file, whatever the one before it wrote there.
  WriteFile(folder + files::PatternFile,
            std::string(files::PatternFileSignature) + " and the rest of a pattern file");
  ResetFolder(folder + files::QuarantineFolder);
  ResetFolder(folder + files::ReportsFolder);
  return folder;
}

OpenedFile::OpenedFile(const std::string& path) : path_(path) {
  // The folder part keeps its trailing slash. For a path without '/', npos + 1 wraps to 0, so
  // name_ is the whole path and the folder part is empty.
  const auto slash = path.rfind('/');
  name_ = path.substr(slash + 1);
  folder_ =
      posix::UniqueFd(open(path.substr(0, slash + 1).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat status {};
  // The file is opened relative to the folder's descriptor without following a link; the stamp is
  // taken only when the open succeeded.
  file_ = posix::OpenRegularFileAt(folder_.get(), name_.c_str(), posix::Links::NoFollow, &status);
  if (file_.valid()) stamp_ = posix::StampOf(status);
}

void WriteFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  // Binary and trunc make the file hold exactly `content`, replacing any earlier longer text.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// A missing or unreadable file reads as an empty string.
std::string ReadFile(const std::string& path) { return ReadWholeFile(path).value_or(""); }

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat looks at a link itself, so a link (even a dangling one) counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

void MakeSizedFile(const std::string& path, uint64_t size) {
  fs::create_directories(fs::path(path).parent_path());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // ftruncate sets the size without writing data. The fatal ASSERTs return from this void function
  // when they fail.
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  close(fd);
}

namespace {
void* FakeEngineHandle() {
  const std::string path = ProgramFolder() + files::EngineLibrary;
  // RTLD_NOLOAD only finds a library that is already loaded; it never loads one, and gives null
  // otherwise. Each caller closes the handle to balance this open.
  return dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
}
}  // namespace

std::string FakeEngineLog() {
  void* handle = FakeEngineHandle();
  // Empty when the engine is not loaded or the symbol is missing.
  if (!handle) return "";
  auto log = reinterpret_cast<const char* (*)()>(dlsym(handle, "FakeEngine_Log"));
  const std::string text = log ? log() : "";
  dlclose(handle);
  return text;
}

void ClearFakeEngineLog() {
  void* handle = FakeEngineHandle();
  if (!handle) return;
  if (auto clear = reinterpret_cast<void (*)()>(dlsym(handle, "FakeEngine_ClearLog"))) clear();
  dlclose(handle);
}

void ResetProgramState() {
  // The whole state is replaced first; the default settings and patterns are then applied on top
  // of it.
  State() = ProgramState{};
  DefaultSettings();
  UseDefaultPatterns();
}

std::string FreshTestFolder(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // One folder per suite and test name, reset on each call. The trailing slash lets callers append
  // file names directly.
  const std::string folder = ProcessScratch() + "/trees/" + info->test_suite_name() + "." +
                             info->name() + "/" + name + "/";
  ResetFolder(folder);
  return folder;
}

}  // namespace kestrelon::testing
